// Global shortcuts as a feature: the settings' combinations grabbed now and again after every
// change of the settings, and each press turned into its action.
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
// commands "open_quick" and "screenshot_to_chat", looked up when the key is pressed. Where the
// desktop cannot grab keys, logs so once, registers nothing and answers null.
host::Installed<Shortcuts> install(host::Registries& registries, platform::Platform& platform,
                                   settings::Store& settings, const Log& log,
                                   main_window::MainWindow& main);

}  // namespace orvan::shortcuts
