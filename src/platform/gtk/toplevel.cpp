#include "platform/gtk/toplevel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_platform.h"

namespace orvan::gtk {
namespace {

// For the focus request that follows.
void use_activation_token(GtkWidget* window, const std::string& token) {
  if (token.empty()) return;
  GdkDisplay* display = gtk_widget_get_display(window);
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // The next focus request activates with it (xdg-activation) instead of a token of our own,
    // which a compositor preventing focus stealing refuses to a window in the background.
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
  } else {
    // Also ends the launcher's busy cursor.
    gtk_window_set_startup_id(GTK_WINDOW(window), token.c_str());
  }
}

// A Wayland client can neither centre its toplevel nor keep it above the others; a layer surface
// is placed by the compositor, over every window on the overlay layer.
bool layer_shell_offered(GtkWidget* window) {
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window)) && gtk_layer_is_supported();
}

// Before the window is realised: it takes the role when it is mapped, at every showing.
void make_overlay(GtkWindow* win, const std::string& name, int width, int height) {
  gtk_layer_init_for_window(win);
  gtk_layer_set_namespace(win, name.c_str());
  gtk_layer_set_layer(win, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // No edge anchored: centred on the output, the one the compositor chooses (its active one).
  // Exclusive: the one mode every version of the protocol has; the keyboard stays with the
  // surface until it is hidden.
  gtk_layer_set_keyboard_mode(win, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  // Sized by a request, not by the default size alone: with that, GTK's first drawing waits
  // for a configure event answering the size it asked for, which the layer surface's configure
  // at that same size never brings, and the surface got no buffer.
  gtk_widget_set_size_request(GTK_WIDGET(win), width, height);
}

}  // namespace

guint32 server_time(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
  return GDK_CURRENT_TIME;
}

Toplevel::Toplevel(GtkPlatform& owner, const platform::WindowOptions& options)
    : owner_(owner),
      label_(options.label),
      resizable_(options.resizable),
      at_pointer_(options.centered_at_pointer && owner.x11_display()),
      size_wait_(owner.x11_display() ? options.first_showing_waits_for_size
                                     : std::chrono::milliseconds(0)),
      width_(options.width),
      height_(options.height) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, options.title.c_str());
  if (options.overlay && layer_shell_offered(window_)) {
    layer_ = true;
    make_overlay(win, options.label, options.width, options.height);
  }
  gtk_window_set_default_size(win, options.width, options.height);
  if (options.min_width || options.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width.value_or(0);
    geometry.min_height = options.min_height.value_or(0);
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  // A window the user may not resize gets its size as both smallest and largest size: unlike
  // GTK's own fixed windows, whose size follows the web view's request, the host can still
  // change it (set_size).
  if (!options.resizable) fix_size(options.width, options.height);
  if (options.centered && !at_pointer_) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(win, options.decorated);
  gtk_window_set_keep_above(win, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, options.skip_pager);
  if (options.sticky) gtk_window_stick(win);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(&Toplevel::on_delete), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(&Toplevel::on_focus_out), this);
  g_signal_connect(window_, "realize", G_CALLBACK(&Toplevel::on_realize), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&Toplevel::on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&Toplevel::on_placement_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&Toplevel::on_placement_event), this);
}

Toplevel::~Toplevel() {
  if (placement_report_ != 0) g_source_remove(placement_report_);
  stop_waiting();
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
    gdk_window_remove_filter(gdk_window, &Toplevel::on_x_event, this);
  }
  gtk_widget_destroy(window_);
}

void Toplevel::show(const std::string& activation_token) {
  if (size_wait_.count() > 0 && !sized_) {
    wait_for_size(activation_token);
    return;
  }
  show_now(activation_token);
}

void Toplevel::wait_for_size(const std::string& activation_token) {
  waiting_token_ = activation_token;
  if (size_wait_timeout_ != 0) return;
  // Realised without being shown, the window gives the page its width, and the page lays itself
  // out and asks for the height it needs.
  gtk_widget_realize(window_);
  size_wait_timeout_ =
      g_timeout_add(static_cast<guint>(size_wait_.count()), &Toplevel::show_unsized, this);
}

void Toplevel::stop_waiting() {
  if (size_wait_timeout_ != 0) g_source_remove(std::exchange(size_wait_timeout_, 0));
}

gboolean Toplevel::show_unsized(gpointer self) {
  auto* w = static_cast<Toplevel*>(self);
  w->size_wait_timeout_ = 0;
  w->shown_unsized_ = true;
  w->show_now(w->waiting_token_);
  return G_SOURCE_REMOVE;
}

void Toplevel::show_now(const std::string& activation_token) {
  stop_waiting();
  if (at_pointer_) place_at_pointer();
  gtk_widget_show(window_);
  use_activation_token(window_, activation_token);
  gtk_window_present(GTK_WINDOW(window_));
}

void Toplevel::place_at_pointer() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  std::vector<platform::Rect> monitors;
  std::vector<platform::Rect> work_areas;
  std::optional<std::size_t> primary;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    monitors.push_back({area.x, area.y, area.width, area.height});
    gdk_monitor_get_workarea(monitor, &area);
    work_areas.push_back({area.x, area.y, area.width, area.height});
    if (gdk_monitor_is_primary(monitor)) primary = monitors.size() - 1;
  }
  // Without monitors GTK's own placement stands.
  if (monitors.empty()) return;
  std::optional<std::size_t> chosen;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    platform::Point at;
    gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
    chosen = platform::monitor_at(monitors, at);
  }
  placed_in_ = work_areas[chosen.value_or(primary.value_or(0))];
  // Undecorated windows are what this is for: the frame is the window.
  const platform::Point corner = platform::centred_in(*placed_in_, width_, height_);
  gtk_window_move(GTK_WINDOW(window_), corner.x, corner.y);
}

void Toplevel::bring_forward(bool restore, const std::string& activation_token) {
  if (!gtk_widget_get_visible(window_) && size_wait_.count() > 0 && !sized_) {
    // Shown, and focused, once the page has given its size.
    wait_for_size(activation_token);
    return;
  }
  if (!gtk_widget_get_visible(window_) && at_pointer_) place_at_pointer();
  gtk_widget_show(window_);
  // Out of the minimised state before the focus request: a minimised window takes none.
  if (restore) gtk_window_deiconify(GTK_WINDOW(window_));
  use_activation_token(window_, activation_token);
  focus();
}

void Toplevel::hide() {
  stop_waiting();
  gtk_widget_hide(window_);
}

void Toplevel::minimise() {
  gtk_window_iconify(GTK_WINDOW(window_));
}

void Toplevel::focus() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window || !gtk_widget_get_visible(window_)) return;
  // A fresh server timestamp makes the request count as the user's own, so that
  // window managers with focus-stealing prevention honour it. Leaving the
  // minimised state is a separate operation.
  gdk_window_focus(gdk_window, server_time(window_));
}

bool Toplevel::visible() const {
  return gtk_widget_get_visible(window_);
}

bool Toplevel::focused() const {
  return gtk_window_is_active(GTK_WINDOW(window_));
}

void Toplevel::fix_size(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void Toplevel::start_drag() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // A layer surface stays where the compositor puts it.
  if (layer_ || !gdk_window || !pointer || !gtk_widget_get_visible(window_)) return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The window manager takes over the pointer from here while the button stays down.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, x, y, server_time(window_));
}

void Toplevel::set_size(int width, int height) {
  if (!resizable_) fix_size(width, height);
  if (layer_) gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  width_ = width;
  height_ = height;
  const bool first = !std::exchange(sized_, true);
  if (size_wait_timeout_ != 0) {
    show_now(waiting_token_);
  } else if (first && shown_unsized_ && at_pointer_ && placed_in_ && visible()) {
    // Its page was slower than the wait: centred again for the size it needs, where it is.
    const platform::Point corner = platform::centred_in(*placed_in_, width, height);
    gtk_window_move(GTK_WINDOW(window_), corner.x, corner.y);
  }
}

gboolean Toplevel::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<Toplevel*>(self);
  auto verdict =
      w->owner_.deliver_window_event({w->label_, platform::WindowEventKind::CloseRequested});
  return verdict == platform::EventVerdict::PreventClose;
}

gboolean Toplevel::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<Toplevel*>(self);
  // A keyboard grab (the window manager moving the window, a global shortcut's key) takes
  // the keyboard for a moment but leaves the input focus where it is: not a loss of focus.
  if (w->focus_out_by_grab_) return FALSE;
  w->owner_.deliver_window_event({w->label_, platform::WindowEventKind::FocusLost});
  return FALSE;
}

void Toplevel::on_realize(GtkWidget* widget, gpointer self) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_window_add_filter(gdk_window, &Toplevel::on_x_event, self);
  }
}

// Sees the X focus events before GDK turns them into focus-out-event, which does not say why
// the focus went. GDK takes them through XInput 2 where the server has it, else from the core
// protocol.
GdkFilterReturn Toplevel::on_x_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(native);
  auto* w = static_cast<Toplevel*>(self);
  if (event->type == FocusOut) {
    w->focus_out_by_grab_ = event->xfocus.mode == NotifyGrab;
  } else if (event->type == GenericEvent && event->xcookie.evtype == XI_FocusOut &&
             event->xcookie.data) {
    w->focus_out_by_grab_ =
        static_cast<const XIFocusOutEvent*>(event->xcookie.data)->mode == XINotifyGrab;
  }
  return GDK_FILTER_CONTINUE;
}

void Toplevel::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Toplevel*>(self);
  w->window_ = nullptr;
  if (w->placement_report_ != 0) g_source_remove(std::exchange(w->placement_report_, 0));
  w->stop_waiting();
  std::string label = w->label_;
  // Deletes *w.
  w->owner_.forget_window(label);
}

// Reported once the events already queued have been handled: a window manager's answer to one
// request (a new state, then the matching size and place) arrives as several events, and the
// report then sees them all.
gboolean Toplevel::on_placement_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<Toplevel*>(self);
  // The page's full screen ends with the window's, whoever ends it.
  if (event->type == GDK_WINDOW_STATE &&
      (event->window_state.new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    w->page_fullscreen_ = false;
  }
  if (w->placement_report_ == 0) {
    w->placement_report_ = g_idle_add(&Toplevel::report_placement, w);
  }
  return FALSE;
}

gboolean Toplevel::report_placement(gpointer self) {
  auto* w = static_cast<Toplevel*>(self);
  w->placement_report_ = 0;
  if (w->window_) w->owner_.deliver_placement(w->label_, w->placement());
  return G_SOURCE_REMOVE;
}

int Toplevel::scale() const {
  return std::max(1, gtk_widget_get_scale_factor(window_));
}

platform::WindowPlacement Toplevel::placement() const {
  GtkWindow* win = GTK_WINDOW(window_);
  const int factor = scale();
  platform::WindowPlacement p;
  gtk_window_get_position(win, &p.x, &p.y);
  gtk_window_get_size(win, &p.width, &p.height);
  p.x *= factor;
  p.y *= factor;
  p.width *= factor;
  p.height *= factor;
  p.visible = gtk_widget_get_visible(window_);
  p.decorated = gtk_window_get_decorated(win);
  p.positioned = owner_.x11_display();
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
    const GdkWindowState state = gdk_window_get_state(gdk_window);
    p.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    p.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    p.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    p.page_fullscreen = p.fullscreen && page_fullscreen_;
  }
  return p;
}

void Toplevel::set_title(const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void Toplevel::set_decorated(bool decorated) {
  gtk_window_set_decorated(GTK_WINDOW(window_), decorated);
}

void Toplevel::move_to(int x, int y) {
  const int factor = scale();
  gtk_window_move(GTK_WINDOW(window_), x / factor, y / factor);
}

void Toplevel::resize_to(int width, int height) {
  const int factor = scale();
  set_size(std::max(1, width / factor), std::max(1, height / factor));
}

// GTK hands a new size or place to the window manager only at its next layout, while a state
// request goes out at once: the manager would keep the old size and place as the ones to return
// to. Pending size and place go out first.
void Toplevel::send_pending_geometry() {
  gtk_container_check_resize(GTK_CONTAINER(window_));
}

void Toplevel::set_maximized(bool maximized) {
  send_pending_geometry();
  if (maximized) {
    gtk_window_maximize(GTK_WINDOW(window_));
  } else {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  }
}

void Toplevel::set_fullscreen(bool fullscreen) {
  send_pending_geometry();
  if (fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

}  // namespace orvan::gtk
