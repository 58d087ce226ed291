// The Linux capture step: the desktop portal's interactive screenshot where there is one, else
// the first area-selection tool installed from a fixed list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>

#include "platform/screen_capture.h"

namespace orvan::gtk {

// Blocks until the user is done, the stop token is set or the wait limit passes. Worker threads
// only: it runs a main context of its own on the calling thread. Without `x11` (a Wayland
// session) the tools that read only an X server's screen are left out.
platform::ScreenCaptureResult capture_screen_area(const std::filesystem::path& scratch_dir,
                                                  std::size_t max_bytes, std::stop_token stop,
                                                  bool x11);

}  // namespace orvan::gtk
