// Where top-level windows are and in which state, the monitors they can be on, and the means to
// put a window back where it was. Every figure is in physical screen pixels.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;

  bool operator==(const Point&) const = default;
};

struct WindowPlacement {
  int x = 0;      // left edge of the outer frame
  int y = 0;      // top edge of the outer frame
  int width = 0;  // inner size
  int height = 0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  // The full screen is the page's (the HTML fullscreen API), not a state the window is in.
  bool page_fullscreen = false;
  bool visible = false;
  bool decorated = true;
  // Whether the desktop tells and takes window positions. A Wayland compositor places windows
  // itself and tells nobody where: x and y are then meaningless and a move does nothing.
  bool positioned = true;

  bool operator==(const WindowPlacement&) const = default;
};

struct Monitor {
  Rect work_area;  // the monitor less the panels and docks
  bool primary = false;
  int scale = 1;  // physical pixels per logical pixel (window options are logical)
};

// The monitor marked primary, else the first; none without monitors.
const Monitor* primary_monitor(std::span<const Monitor> monitors);

// These two take figures of any one unit.
// The index of the monitor whose area holds `point`, else of the one nearest to it (the pointer
// may be in a gap between monitors); none without monitors.
std::optional<std::size_t> monitor_at(std::span<const Rect> areas, Point point);
// The top-left corner that centres a `width` × `height` window in `area`; a window larger than
// the area keeps its top-left corner in it, where its title and its top are.
Point centred_in(const Rect& area, int width, int height);

// Called on the UI thread after a window moved, was resized or changed its state (a burst of
// such changes arrives as one call), with what the window is now.
using PlacementHandler = std::function<void(const std::string& label, const WindowPlacement&)>;

class WindowPlacements {
 public:
  virtual ~WindowPlacements() = default;

  // None when the window does not exist.
  virtual std::optional<WindowPlacement> placement(std::string_view label) = 0;
  // The connected monitors; empty when none can be told.
  virtual std::vector<Monitor> monitors() = 0;
  // Operations on a missing window do nothing.
  virtual void set_decorated(std::string_view label, bool decorated) = 0;
  // Puts the outer frame's top-left corner at (x, y).
  virtual void move(std::string_view label, int x, int y) = 0;
  // The inner size; the window's own smallest size still holds.
  virtual void resize(std::string_view label, int width, int height) = 0;
  virtual void set_maximized(std::string_view label, bool maximized) = 0;
  virtual void set_fullscreen(std::string_view label, bool fullscreen) = 0;
  virtual void set_placement_handler(PlacementHandler handler) = 0;
};

}  // namespace orvan::platform
