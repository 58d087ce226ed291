/*
 * Remembers when each window label last left the full screen; re-entry needs a click or ten
 * elapsed seconds, while a first entry is free.
 */
#include "browsing/fullscreen_gate.h"

namespace orvan::browsing {

bool FullscreenGate::may_enter(std::string_view label, bool clicked_since_left) const {
  const auto left = left_at_.find(label);
  if (left == left_at_.end() || clicked_since_left) return true;
  return now_() - left->second >= kClickNeededFor;
}

void FullscreenGate::left(std::string_view label) {
  left_at_.insert_or_assign(std::string(label), now_());
}

}  // namespace orvan::browsing
