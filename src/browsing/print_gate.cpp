/*
 * Tracks open print dialogs, dismissals and a quiet period per window label, creating an entry on
 * first use. Granted asks raise the open count and closed() lowers it.
 */
#include "browsing/print_gate.h"

#include <algorithm>

namespace orvan::browsing {

PrintGate::Window& PrintGate::window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) it = windows_.emplace(std::string(label), Window{}).first;
  return it->second;
}

bool PrintGate::page_asks(std::string_view label) {
  Window& w = window(label);
  // One dialog at a time.
  if (w.open > 0 || now_() < w.quiet_until) return false;
  ++w.open;
  return true;
}

void PrintGate::user_asks(std::string_view label) {
  ++window(label).open;
}

void PrintGate::closed(std::string_view label, bool by_page, platform::PrintEnd end) {
  Window& w = window(label);
  if (w.open > 0) --w.open;
  if (by_page) {
    w.dismissed_in_a_row = end == platform::PrintEnd::Dismissed ? w.dismissed_in_a_row + 1 : 0;
  }
  std::chrono::seconds quiet = kQuiet;
  // One dismissal gives 10 s, three give 40 s; six reach 320 s, which is cut to 300 s below.
  // Stopping at the limit also keeps the doubling from overflowing.
  for (int i = 1; i < w.dismissed_in_a_row && quiet < kLongestQuiet; ++i) quiet *= 2;
  w.quiet_until = now_() + std::min(quiet, kLongestQuiet);
}

}  // namespace orvan::browsing
