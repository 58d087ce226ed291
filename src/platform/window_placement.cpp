/*
 * Picks one monitor from a list, returning a pointer into the caller's storage that lasts only as
 * long as it.
 */
#include "platform/window_placement.h"

#include <algorithm>

namespace orvan::platform {

const Monitor* primary_monitor(std::span<const Monitor> monitors) {
  auto it =
      std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
  if (it != monitors.end()) return &*it;
  return monitors.empty() ? nullptr : &monitors.front();
}

}  // namespace orvan::platform
