#include "window_state/tracker.h"

#include <algorithm>
#include <cstdint>

namespace orvan::window_state {
namespace {

// What the desktop reports is kept within the file's range, so that the file written from it
// always reads back.
std::int32_t place(int value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -kMaxExtent, kMaxExtent));
}
std::uint32_t extent(int value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kMaxExtent));
}

bool in_normal_state(const platform::WindowPlacement& p) {
  return !p.maximized && !p.minimized && !p.fullscreen;
}

// The window shows what the restore asked for.
bool reached(const RestorePlan& plan, const platform::WindowPlacement& p) {
  if (plan.maximize || plan.fullscreen) {
    return (!plan.maximize || p.maximized) && (!plan.fullscreen || p.fullscreen);
  }
  return !plan.position || (p.x == plan.position->x && p.y == plan.position->y);
}

}  // namespace

Tracker::Tracker(Records loaded) : records_(std::move(loaded)) {
  for (const auto& [label, record] : records_) {
    tracked_[label].normal_place = !record.maximized && !record.fullscreen;
  }
}

const WindowRecord* Tracker::find(std::string_view label) const {
  auto it = records_.find(label);
  return it == records_.end() ? nullptr : &it->second;
}

void Tracker::restore_started(const std::string& label, const RestorePlan& plan, TimePoint now) {
  restoring_.insert_or_assign(label, Restore{plan, now});
}

WindowRecord& Tracker::record_for(const std::string& label, const platform::WindowPlacement& now) {
  auto [it, fresh] = records_.try_emplace(label);
  if (fresh) {
    // Started from the window as it is: no earlier place to remember.
    WindowRecord& r = it->second;
    if (now.positioned) {
      r.x = r.prev_x = place(now.x);
      r.y = r.prev_y = place(now.y);
    }
    if (now.width > 0 && now.height > 0) {
      r.width = extent(now.width);
      r.height = extent(now.height);
    }
    tracked_[label].normal_place = in_normal_state(now);
  }
  return it->second;
}

void Tracker::take_geometry(const std::string& label, const platform::WindowPlacement& now) {
  WindowRecord& r = record_for(label, now);
  if (now.minimized || !now.visible) return;  // a hidden or minimised window's place is not real
  // A page's full screen is the page's: the window keeps its own size, place and state.
  if (now.page_fullscreen) return;
  Tracked& t = tracked_[label];
  const bool normal = in_normal_state(now);
  if (normal && now.width > 0 && now.height > 0) {
    r.width = extent(now.width);
    r.height = extent(now.height);
  }
  // No place is invented where the desktop tells none: the one kept from a session that told
  // it stays for the next such session.
  if (!now.positioned) return;
  const std::int32_t x = place(now.x);
  const std::int32_t y = place(now.y);
  if (x == r.x && y == r.y) return;
  if (normal || t.normal_place) {
    r.prev_x = r.x;
    r.prev_y = r.y;
  }
  r.x = x;
  r.y = y;
  t.normal_place = normal;
}

void Tracker::changed(const std::string& label, const platform::WindowPlacement& now,
                      TimePoint when) {
  if (auto it = restoring_.find(label); it != restoring_.end()) {
    if (!reached(it->second.plan, now) && when - it->second.started < kRestoreSettleTime) return;
    restoring_.erase(it);
  }
  capture(label, now);
}

void Tracker::capture(const std::string& label, const platform::WindowPlacement& now) {
  restoring_.erase(label);
  take_geometry(label, now);
  WindowRecord& r = records_.at(label);
  // A hidden window reports no state of its own; it keeps the one it had when it was shown.
  if (now.visible && !now.page_fullscreen) {
    r.maximized = now.maximized;
    r.fullscreen = now.fullscreen;
  }
  r.decorated = now.decorated;
  r.visible = now.visible;
}

}  // namespace orvan::window_state
