// The main window as a feature: the commands show_main and navigate_main, the tray items
// "show", "studio" and "reload", and the close rule (to the tray while close_to_tray is on and
// a panel shows the icon).
#pragma once

#include <string>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::main_window {

// Creates the window on the start page with `page_script` in every page; a failed creation
// ends the start. A page that is not the service's (a sign-in page the service sent the user
// to), or that `withheld` says has not the service's grant, is shown with its origin above it
// and in the title, and logged.
host::Installed<MainWindow> install(host::Registries& registries, platform::Platform& platform,
                                    settings::Store& settings, std::string page_script,
                                    const Log& log, Withheld withheld = {});

}  // namespace orvan::main_window
