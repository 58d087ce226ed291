// The records of the tracked windows, kept current from what the desktop reports.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "platform/window_placement.h"
#include "window_state/restore.h"
#include "window_state/state_file.h"

namespace orvan::window_state {

// Changes reported this long after a restore began count as the user's even when the window
// never reached the restored place (a window manager may refuse it).
inline constexpr std::chrono::milliseconds kRestoreSettleTime{2000};

class Tracker {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit Tracker(Records loaded = {});

  const Records& records() const { return records_; }
  const WindowRecord* find(std::string_view label) const;

  // `plan` is being applied to the window: what it reports on the way there is the restore's
  // doing, not a move of the user's.
  void restore_started(const std::string& label, const RestorePlan& plan, TimePoint now);

  // The window moved, was resized or changed state. Size and place are kept only from a
  // visible window in its normal state; on a move the old place goes to prev_x and prev_y,
  // except that further moves of a maximised or full-screen window keep there the normal place
  // it had before (where it returns when restored maximised). While the page holds the full
  // screen, nothing changes.
  void changed(const std::string& label, const platform::WindowPlacement& now, TimePoint when);

  // Close requested or the application ending: the state flags as they are, size and place
  // as for a change.
  void capture(const std::string& label, const platform::WindowPlacement& now);

 private:
  struct Restore {
    RestorePlan plan;
    TimePoint started;
  };
  struct Tracked {
    // Whether x and y hold a place the window had in its normal state.
    bool normal_place = true;
  };

  WindowRecord& record_for(const std::string& label, const platform::WindowPlacement& now);
  void take_geometry(const std::string& label, const platform::WindowPlacement& now);

  Records records_;
  std::map<std::string, Tracked, std::less<>> tracked_;
  std::map<std::string, Restore, std::less<>> restoring_;
};

}  // namespace orvan::window_state
