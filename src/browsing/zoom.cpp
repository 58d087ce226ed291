#include "browsing/zoom.h"

#include <cmath>

#include "url/url.h"

namespace orvan::browsing {
namespace {

// Levels read from a file or reached by steps may differ from a step in the last digits.
constexpr double kSame = 0.005;

}  // namespace

double zoom_in(double level) {
  for (double step : kZoomSteps) {
    if (step > level + kSame) return step;
  }
  return kMaxZoom;
}

double zoom_out(double level) {
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    if (*it < level - kSame) return *it;
  }
  return kMinZoom;
}

bool is_default_zoom(double level) {
  return std::abs(level - kDefaultZoom) < kSame;
}

std::optional<std::string> zoom_key(std::string_view address) {
  const auto url = url::parse(address);
  if (!url || (url->protocol() != "http:" && url->protocol() != "https:")) return std::nullopt;
  return url->origin();
}

std::string percent_text(double level) {
  return "%" + std::to_string(static_cast<long>(std::lround(level * 100)));
}

}  // namespace orvan::browsing
