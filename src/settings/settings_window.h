// The settings window: one window, shown again when it already exists.
#pragma once

#include "base/result.h"
#include "core/log.h"
#include "platform/windows.h"

namespace orvan::settings {

// Logs the request, then shows and focuses the window or creates it.
Result<> open_settings_window(platform::WebWindows& windows, const Log& log);

}  // namespace orvan::settings
