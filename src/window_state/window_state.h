// Remembered window geometry: the tracked windows' size, place and state are kept while the
// program runs, written to the window-state file when it ends, and put back on a tracked window
// when it is created. The palette and the settings window are not tracked.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/log.h"
#include "host/feature.h"
#include "platform/platform.h"
#include "window_state/tracker.h"

namespace orvan::window_state {

bool is_tracked(std::string_view label);

class WindowState : public host::Feature {
 public:
  using Clock = std::function<Tracker::TimePoint()>;

  // Reads `file` (none: nothing is read or written). A file that cannot be read as window
  // state is logged once and left as it is; the windows then open as created.
  WindowState(platform::Platform& windows, std::optional<std::filesystem::path> file,
              const Log& log, Clock clock = &std::chrono::steady_clock::now);
  // Saves: the application is ending.
  ~WindowState();

  // Puts a freshly created window back as its record says; nothing without a record.
  void restore(const std::string& label);
  // What the desktop reports; untracked windows are ignored.
  void changed(const std::string& label, const platform::WindowPlacement& placement);
  void close_requested(const std::string& label);
  // Reads every tracked window that still exists and replaces the file whole, after keeping
  // aside a file there that cannot be read (logged; when it cannot be kept, nothing is
  // written). A failure to write is ignored.
  void save();

  const Records& records() const { return tracker_.records(); }

 private:
  platform::Platform& windows_;
  std::optional<std::filesystem::path> file_;
  const Log& log_;
  Clock clock_;
  Tracker tracker_;
};

}  // namespace orvan::window_state
