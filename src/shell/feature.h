// Commands about the shell itself: its version, and the log lines pages write.
#pragma once

#include "core/log.h"
#include "host/registries.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/windows.h"

namespace orvan::shell {

void install(host::Registries& registries, const Log& log);

// The host object's own members for the calling page: its window's size, hiding and moving
// (window.set_size, window.hide, window.start_drag) and the clipboard (clipboard.write_text).
void install_page_members(host::Registries& registries, platform::WebWindows& windows,
                          platform::Clipboard& clipboard);

// The host object's start-at-login member (autostart.is_enabled, autostart.enable,
// autostart.disable), which the settings page switches.
void install_autostart(host::Registries& registries, platform::Autostart& autostart);

// The largest width or height a page may give its window, in logical pixels.
inline constexpr int kMaxWindowSide = 16384;

}  // namespace orvan::shell
