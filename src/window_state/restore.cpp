#include "window_state/restore.h"

#include <algorithm>

namespace orvan::window_state {
namespace {

// Halves in 64 bits: the record's extents are bounded, a monitor's need not be.
int centred(int start, int extent, int size) {
  return static_cast<int>(static_cast<long long>(start) +
                          (static_cast<long long>(extent) - size) / 2);
}

}  // namespace

bool shows_on(const platform::Rect& window, const platform::Rect& area) {
  const long long left = std::max<long long>(window.x, area.x);
  const long long right = std::min<long long>(static_cast<long long>(window.x) + window.width,
                                              static_cast<long long>(area.x) + area.width);
  const long long top = std::max<long long>(window.y, area.y);
  const long long bottom = std::min<long long>(static_cast<long long>(window.y) + window.height,
                                               static_cast<long long>(area.y) + area.height);
  if (right <= left || bottom <= top) return false;
  // The title bar must be reachable: the top edge lies on the area, not above it.
  if (window.y < area.y) return false;
  const long long need_width = std::min(kMinVisibleWidth, std::max(window.width, 1));
  const long long need_height = std::min(kMinVisibleHeight, std::max(window.height, 1));
  return right - left >= need_width && bottom - top >= need_height;
}

std::optional<RestorePlan> plan_restore(const WindowRecord& record,
                                        std::span<const platform::Monitor> monitors,
                                        bool positioned) {
  if (record.width == 0 && record.height == 0 && record.x == 0 && record.y == 0) {
    return std::nullopt;
  }
  RestorePlan plan;
  plan.decorated = record.decorated;
  const bool has_size = record.width > 0 && record.height > 0;
  if (has_size) plan.size = Size{static_cast<int>(record.width), static_cast<int>(record.height)};
  plan.maximize = record.maximized;
  plan.fullscreen = record.fullscreen;
  plan.show_and_focus = record.visible;
  // Where the desktop places windows itself, the window lands where it likes: on the primary
  // monitor, as far as its size is concerned.
  const platform::Monitor* target = positioned ? nullptr : platform::primary_monitor(monitors);
  if (positioned) {
    // A maximised or full-screen window keeps its normal place in prev: x and y are where that
    // state put it. The window goes there first and returns there from the state.
    const Point saved = record.maximized || record.fullscreen ? Point{record.prev_x, record.prev_y}
                                                              : Point{record.x, record.y};
    // Without a saved size the window keeps its own; what must show is at least a grip of it.
    const platform::Rect rect{saved.x, saved.y,
                              has_size ? static_cast<int>(record.width) : kMinVisibleWidth,
                              has_size ? static_cast<int>(record.height) : kMinVisibleHeight};
    auto shown_on = std::find_if(monitors.begin(), monitors.end(), [&](const platform::Monitor& m) {
      return shows_on(rect, m.work_area);
    });
    if (shown_on != monitors.end()) {
      target = &*shown_on;
      plan.position = saved;
    } else if ((target = platform::primary_monitor(monitors))) {
      const platform::Rect& area = target->work_area;
      plan.position =
          Point{std::max(area.x, centred(area.x, area.width, std::min(rect.width, area.width))),
                std::max(area.y, centred(area.y, area.height, std::min(rect.height, area.height)))};
    }
  }
  // No larger than the work area it lands on: a window far beyond any screen would cost the
  // page a surface of that size.
  if (plan.size && target) {
    const platform::Rect& area = target->work_area;
    plan.size->width = std::min(plan.size->width, std::max(area.width, 1));
    plan.size->height = std::min(plan.size->height, std::max(area.height, 1));
    // The part that showed may be gone with what was cut: the window then moves into the area.
    if (plan.position &&
        !shows_on({plan.position->x, plan.position->y, plan.size->width, plan.size->height},
                  area)) {
      plan.position->x =
          std::clamp(plan.position->x, area.x, area.x + area.width - plan.size->width);
      plan.position->y =
          std::clamp(plan.position->y, area.y, area.y + area.height - plan.size->height);
    }
  }
  return plan;
}

}  // namespace orvan::window_state
