// The main window as a feature: the commands show_main and navigate_main, the tray items
// "show", "studio" and "reload", and the close rule (to the tray while close_to_tray is on and
// a panel shows the icon).
#pragma once

#include <string>

#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::main_window {

// Creates the window on the start page with `page_script` in every page; a failed creation
// ends the start.
host::Installed<MainWindow> install(host::Registries& registries, platform::Platform& platform,
                                    const settings::Store& settings, std::string page_script);

}  // namespace orvan::main_window
