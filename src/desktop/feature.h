// Desktop integration: the tray with its badge, and the pages' native notifications.
#pragma once

#include <memory>

#include "base/result.h"
#include "desktop/tray.h"

namespace orvan::desktop {

// Registers the commands set_badge and notification.*, the tray's "quit" item, and builds
// the tray icon; the error ends the start.
Result<std::unique_ptr<Tray>> install(host::Registries& registries, platform::Platform& platform,
                                      const settings::Store& settings, const Log& log,
                                      main_window::MainWindow& main);

}  // namespace orvan::desktop
