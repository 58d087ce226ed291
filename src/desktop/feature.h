// Desktop integration: the tray with its badge, and the pages' native notifications.
#pragma once

#include "core/log.h"
#include "desktop/tray.h"
#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::desktop {

// Registers the commands set_badge and notification.*, the tray's "quit" item, and builds
// the tray icon; the error ends the start.
host::Installed<Tray> install(host::Registries& registries, platform::Platform& platform,
                              const settings::Store& settings, const Log& log,
                              main_window::MainWindow& main);

}  // namespace orvan::desktop
