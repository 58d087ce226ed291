// Page zoom: the levels a browser steps through and the origin a level is kept for.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::browsing {

// 30 % to 300 %, the steps Firefox takes.
inline constexpr std::array kZoomSteps{0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1,
                                       1.2, 1.33, 1.5,  1.7, 2.0, 2.4, 3.0};
inline constexpr double kMinZoom = kZoomSteps.front();
inline constexpr double kMaxZoom = kZoomSteps.back();
inline constexpr double kDefaultZoom = 1.0;

// The next step above or below `level`, which need not be a step itself; the bounds stay where
// they are.
double zoom_in(double level);
double zoom_out(double level);
bool is_default_zoom(double level);

// The origin (scheme, host and port) of a web page at `address`, under which its zoom is kept;
// none for pages of other schemes (the shell's own pages are not zoomed).
std::optional<std::string> zoom_key(std::string_view address);

// "%110"
std::string percent_text(double level);

}  // namespace orvan::browsing
