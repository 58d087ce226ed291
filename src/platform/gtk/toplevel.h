// The top-level window that holds a page: made from the window options, brought forward with
// the desktop's activation rules, placed and sized, and reporting its close, focus, placement
// and destruction to the platform.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/window_placement.h"
#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;

// A fresh X server timestamp for `widget`'s window (the current time elsewhere): a focus request
// or a hand-over to another program made with it counts as the user's own.
guint32 server_time(GtkWidget* widget);

class Toplevel {
 public:
  // Not shown yet: see show().
  Toplevel(GtkPlatform& owner, const platform::WindowOptions& options);
  ~Toplevel();
  Toplevel(const Toplevel&) = delete;
  Toplevel& operator=(const Toplevel&) = delete;

  GtkWidget* widget() const { return window_; }
  GtkWindow* window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

  // The first showing; `activation_token`: a launcher's permission to bring it forward. A window
  // that waits for its page's size (WindowOptions::first_showing_waits_for_size) is shown when
  // that size comes, or when the wait is over.
  void show(const std::string& activation_token);
  // Shown, restored when `restore` and it is minimised, then focused.
  void bring_forward(bool restore, const std::string& activation_token = {});
  void hide();
  void minimise();
  bool visible() const;
  bool focused() const;
  // Also the size the page asks for; see WindowOptions::first_showing_waits_for_size.
  void set_size(int width, int height);
  void start_drag();
  // Place and state in physical pixels; see platform::WindowPlacements.
  platform::WindowPlacement placement() const;
  void set_decorated(bool decorated);
  void set_title(const std::string& title);
  void move_to(int x, int y);
  void resize_to(int width, int height);
  void set_maximized(bool maximized);
  void set_fullscreen(bool fullscreen);
  // The page asked for the full screen: kept apart in the placement until the window leaves it.
  void mark_page_fullscreen() { page_fullscreen_ = true; }

 private:
  void focus();
  void fix_size(int width, int height);
  // Shown once the page has given its size, with `activation_token` then.
  void wait_for_size(const std::string& activation_token);
  void show_now(const std::string& activation_token);
  void stop_waiting();
  // Centred on the work area of the monitor under the pointer (WindowOptions::centered_at_pointer).
  void place_at_pointer();
  int scale() const;
  void send_pending_geometry();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer self);
  static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_placement_event(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean report_placement(gpointer self);
  static gboolean show_unsized(gpointer self);

  GtkPlatform& owner_;
  std::string label_;
  bool resizable_ = true;
  // Shown as a layer surface (WindowOptions::overlay where the compositor offers it).
  bool layer_ = false;
  // Whether the last X FocusOut came from a keyboard grab rather than a change of focus.
  bool focus_out_by_grab_ = false;
  // The page asked for the full screen and the window has not left it since.
  bool page_fullscreen_ = false;
  // X11 only: the shell places the window itself there.
  bool at_pointer_ = false;
  std::chrono::milliseconds size_wait_{0};
  // The inner size last asked for, logical pixels: what a placement centres.
  int width_ = 0;
  int height_ = 0;
  bool sized_ = false;  // set_size has been called
  // Shown before any set_size: the first one centres it again where it was placed.
  bool shown_unsized_ = false;
  std::optional<platform::Rect> placed_in_;  // the work area of the last placement
  guint size_wait_timeout_ = 0;              // the first showing waits for the page's size
  std::string waiting_token_;
  GtkWidget* window_ = nullptr;  // owned by GTK as a toplevel
  // The pending report of a move, resize or state change: one per burst of such events.
  guint placement_report_ = 0;
};

}  // namespace orvan::gtk
