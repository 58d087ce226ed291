// The windows that show the shell's own pages (the palette, the settings).
#pragma once

#include <string>
#include <string_view>

#include "platform/windows.h"

namespace orvan::host {

// Embedded page `page` ("settings.html") in window `label`: `width` × `height` logical pixels,
// which the user cannot change, centred, in the one web process these pages share and that
// never holds the service's pages.
platform::WindowOptions local_page_window(std::string_view label, std::string_view page,
                                          std::string title, int width, int height);

}  // namespace orvan::host
