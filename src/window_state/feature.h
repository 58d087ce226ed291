// Remembered window geometry as a feature.
#pragma once

#include <filesystem>
#include <optional>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"
#include "window_state/window_state.h"

namespace orvan::window_state {

// Reads the file in the roaming folder, puts the main window back, follows every tracked
// window's changes and close requests, and saves when the answered object goes away (at exit).
host::Installed<WindowState> install(host::Registries& registries, platform::Platform& windows,
                                     const std::optional<std::filesystem::path>& roaming_dir,
                                     const Log& log);

}  // namespace orvan::window_state
