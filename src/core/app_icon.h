// The default window icon: 16×16 pixels, raw RGBA, 1,024 bytes. Also the tray icon.
#pragma once

#include <array>
#include <span>

namespace orvan {

inline constexpr int kAppIconSize = 16;

std::span<const unsigned char> app_icon_rgba();

// The same icon as PNG files at the sizes panels draw a tray icon at, smallest first.
std::span<const std::span<const unsigned char>> app_icon_pngs();

}  // namespace orvan
