/*
 * Plain geometry for placing windows on monitors: choosing one, and centring within its area. Sums
 * are widened to 64 bits where int coordinates could overflow.
 */
#include "platform/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace orvan::platform {

const Monitor* primary_monitor(std::span<const Monitor> monitors) {
  auto it =
      std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
  if (it != monitors.end()) return &*it;
  return monitors.empty() ? nullptr : &monitors.front();
}

namespace {

// How far `value` lies outside [begin, begin + length).
std::int64_t outside(int value, int begin, int length) {
  if (value < begin) return static_cast<std::int64_t>(begin) - value;
  // The last pixel inside: with begin 0 and length 1920 it is 1919, so 1930 lies 11 outside. A
  // length of zero or less counts as one pixel.
  const std::int64_t last = static_cast<std::int64_t>(begin) + std::max(length, 1) - 1;
  return value > last ? value - last : 0;
}

}  // namespace

std::optional<std::size_t> monitor_at(std::span<const Rect> areas, Point point) {
  std::optional<std::size_t> nearest;
  std::int64_t best = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Rect& area = areas[i];
    const std::int64_t dx = outside(point.x, area.x, area.width);
    const std::int64_t dy = outside(point.y, area.y, area.height);
    const std::int64_t distance = dx * dx + dy * dy;
    // A point inside an area has distance 0; on a tie the earlier index stays.
    if (!nearest || distance < best) {
      nearest = i;
      best = distance;
    }
  }
  return nearest;
}

Point centred_in(const Rect& area, int width, int height) {
  const auto axis = [](int begin, int length, int size) {
    if (size >= length) return begin;
    // Begin 100, length 1000 and size 400 give 100 + 600 / 2 = 400.
    return static_cast<int>(begin + (static_cast<std::int64_t>(length) - size) / 2);
  };
  return {axis(area.x, area.width, width), axis(area.y, area.height, height)};
}

}  // namespace orvan::platform
