#include "platform/prompt_placement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace orvan::platform {
namespace {

// `value` moved into [begin, begin + length - size]; `begin` when the size does not fit.
int clamp_axis(int value, int begin, int length, int size) {
  if (size >= length) return begin;
  return std::clamp(value, begin, begin + length - size);
}

std::int64_t distance(Point a, Point b) {
  return std::llabs(static_cast<std::int64_t>(a.x) - b.x) +
         std::llabs(static_cast<std::int64_t>(a.y) - b.y);
}

}  // namespace

bool accept_under(Point at, const QuestionLayout& layout, Point pointer) {
  const std::int64_t left = static_cast<std::int64_t>(at.x) + layout.accept.x - kPointerClearance;
  const std::int64_t top = static_cast<std::int64_t>(at.y) + layout.accept.y - kPointerClearance;
  const std::int64_t right = left + layout.accept.width + 2 * kPointerClearance;
  const std::int64_t bottom = top + layout.accept.height + 2 * kPointerClearance;
  return pointer.x >= left && pointer.x < right && pointer.y >= top && pointer.y < bottom;
}

Point clear_of_pointer(Point preferred, const QuestionLayout& layout, Point pointer,
                       const Rect& area) {
  if (!accept_under(preferred, layout, pointer)) return preferred;
  const auto within = [&](Point p) {
    return Point{clamp_axis(p.x, area.x, area.width, layout.width),
                 clamp_axis(p.y, area.y, area.height, layout.height)};
  };
  // The moves that just take the guarded rectangle past the pointer, one per side.
  const int left = preferred.x + layout.accept.x - kPointerClearance;
  const int top = preferred.y + layout.accept.y - kPointerClearance;
  const int right = left + layout.accept.width + 2 * kPointerClearance;
  const int bottom = top + layout.accept.height + 2 * kPointerClearance;
  const std::array<Point, 4> moves = {{
      {preferred.x, preferred.y + (pointer.y + 1 - top)},   // down: the button below
      {preferred.x, preferred.y - (bottom - pointer.y)},    // up: the button above
      {preferred.x + (pointer.x + 1 - left), preferred.y},  // right
      {preferred.x - (right - pointer.x), preferred.y},     // left
  }};
  // Moving along both axes would not help where neither is enough: each would still cover
  // the pointer at its own limit.
  std::optional<Point> best;
  for (Point candidate : moves) {
    const Point at = within(candidate);
    if (accept_under(at, layout, pointer)) continue;
    if (!best || distance(at, preferred) < distance(*best, preferred)) best = at;
  }
  return best.value_or(preferred);
}

}  // namespace orvan::platform
