// The shell itself as a feature: its version, the log lines pages write, and the host
// object's members that act on the calling page's window, the clipboard and start at login.
#pragma once

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/windows.h"

namespace orvan::shell {

// The commands about the shell itself (app_version, log_event), and the host object's own
// members for the calling page: its window's size, hiding and moving (window.set_size,
// window.hide, window.start_drag), the clipboard (clipboard.write_text) and start at login
// (autostart.is_enabled, autostart.enable, autostart.disable), which the settings page switches.
host::Installed<host::Feature> install(host::Registries& registries, const Log& log,
                                       platform::WebWindows& windows,
                                       platform::Clipboard& clipboard,
                                       platform::Autostart& autostart);

// The largest width or height a page may give its window, in logical pixels.
inline constexpr int kMaxWindowSide = 16384;

}  // namespace orvan::shell
