// Screenshot to chat as a feature: the commands capture_screen and screenshot_to_chat, and the
// tray's "screenshot" item.
#pragma once

#include "capture/capture.h"
#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"

namespace orvan::capture {

host::Installed<ScreenshotToChat> install(host::Registries& registries,
                                          platform::Platform& platform, const Log& log);

}  // namespace orvan::capture
