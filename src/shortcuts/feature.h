// Global shortcuts as a feature: the settings' combinations grabbed (or offered to the desktop)
// now and again after every change of the settings or of the keyboard layout, and each press
// turned into its action.
#pragma once

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "platform/platform.h"
#include "settings/store.h"
#include "shortcuts/shortcuts.h"

namespace orvan::shortcuts {

// Actions run as UI-thread tasks queued by the press: the main window's toggle, and the
// commands "open_quick" and "screenshot_to_chat", looked up when the key is pressed. Where
// neither the key grabs nor the desktop's binding are available, logs so once and registers
// nothing. The command "shortcut_status" tells the settings page the service and the keys in
// force, or the commands to bind by hand (`program` and a link); on GNOME, "add_gnome_shortcuts"
// and "remove_gnome_shortcuts" write or take out GNOME keybindings for them, at the user's
// request only.
host::Installed<Shortcuts> install(host::Registries& registries, platform::Platform& platform,
                                   settings::Store& settings, const Log& log,
                                   main_window::MainWindow& main, std::string program = {});

}  // namespace orvan::shortcuts
