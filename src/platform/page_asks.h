// What a page of a window that takes browser keys asks of the window on its own: the print
// dialog (window.print()) and the full screen (the fullscreen API). The backend reports each
// ask before it acts and does only what the host answers.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace orvan::platform {

// The engine names no frame with either ask: `address` is the window's top-level document.
// Frames below the top one cannot print at all (their print() and execCommand("print") do
// nothing).
struct PageAsk {
  std::string label;
  std::string address;
};

enum class PrintEnd { Printed, Dismissed };

struct PrintEvents {
  // Whether the page's print() opens the dialog. Unset: it never does.
  std::function<bool(const PageAsk&)> asked;
  // A print dialog of the window closed: one the page asked for (`by_page`) or the user's own.
  std::function<void(const std::string& label, bool by_page, PrintEnd)> closed;
};

struct FullscreenAsk {
  PageAsk page;
  // A pointer button was pressed in the page since its last full screen ended (false before
  // any).
  bool clicked_since_left = false;
};

// Shown over the page, where the page cannot draw, while it enters the full screen.
struct FullscreenNotice {
  std::string origin;
  std::string hint;
  std::chrono::milliseconds shown_for{0};
};

struct FullscreenEvents {
  // None refuses the ask; else the window goes full screen and shows the notice. Unset: every
  // ask is refused.
  std::function<std::optional<FullscreenNotice>(const FullscreenAsk&)> asked;
  // The page's full screen ended, by the user's key, the page's own exit or the window's.
  std::function<void(const std::string& label)> left;
};

class PageAsks {
 public:
  virtual ~PageAsks() = default;
  // Called on the UI thread.
  virtual void set_print_events(PrintEvents events) = 0;
  virtual void set_fullscreen_events(FullscreenEvents events) = 0;
};

}  // namespace orvan::platform
