// What to do to a freshly created window so that it comes back as its record describes, on the
// monitors connected now.
#pragma once

#include <optional>
#include <span>

#include "platform/window_placement.h"
#include "window_state/state_file.h"

namespace orvan::window_state {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Carried out in this order: decorations, move, size, maximise, full screen, show and focus.
struct RestorePlan {
  bool decorated = true;
  std::optional<Point> position;  // none: the window stays where it was created
  std::optional<Size> size;       // none for a record without one
  bool maximize = false;
  bool fullscreen = false;
  bool show_and_focus = false;

  bool operator==(const RestorePlan&) const = default;
};

// A window can be grabbed and used on a work area when at least this much of it lies there,
// its top edge (the title bar) included.
inline constexpr int kMinVisibleWidth = 100;
inline constexpr int kMinVisibleHeight = 50;

// Whether enough of `window` (outer top-left, inner size) shows on `area`.
bool shows_on(const platform::Rect& window, const platform::Rect& area);

// The size is cut to the work area the window lands on. None when the record holds no geometry
// (size and place all zero): the window keeps what it was created with. A saved place that no
// monitor shows well enough any more becomes the centre of the primary monitor's work area (the
// first monitor when none is marked primary); when no monitor can be told the window stays where it
// was created. Where the desktop places windows itself (`positioned` false) the plan has no
// place, and the size is cut to the primary monitor's work area.
std::optional<RestorePlan> plan_restore(const WindowRecord& record,
                                        std::span<const platform::Monitor> monitors,
                                        bool positioned = true);

}  // namespace orvan::window_state
