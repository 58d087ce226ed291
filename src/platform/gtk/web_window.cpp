#include "platform/gtk/web_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/gtk/context_menu.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/page_call.h"

namespace orvan::gtk {
namespace {

namespace page_call = platform::page_call;

using SecurityOriginPtr = Handle<WebKitSecurityOrigin, webkit_security_origin_unref>;
using UserScriptPtr = Handle<WebKitUserScript, webkit_user_script_unref>;

// The origin WebKit gives a document at `uri`, in the form `location.origin` shows.
std::string origin_of(const char* uri) {
  if (!uri) return "null";
  SecurityOriginPtr origin(webkit_security_origin_new_for_uri(uri));
  if (!origin) return "null";
  GCharPtr text(webkit_security_origin_to_string(origin.get()));
  return text ? std::string(text.get()) : "null";
}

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

guint32 server_time(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
  return GDK_CURRENT_TIME;
}

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  const std::string text(source);
  UserScriptPtr script(
      world
          ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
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

platform::ProcessEnd termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return platform::ProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return platform::ProcessEnd::MemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return platform::ProcessEnd::Terminated;
  }
  return platform::ProcessEnd::Unknown;
}

}  // namespace

WebWindow::WebWindow(GtkPlatform& owner, const platform::WindowOptions& options,
                     WebKitWebView* related, const std::string& activation_token)
    : owner_(owner),
      label_(options.label),
      process_group_(options.process_group),
      resizable_(options.resizable),
      navigation_policy_(options.navigation_policy) {
  content_ = adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = content_.get();

  // The channel lives in an isolated world, so that neither the page's scripts
  // nor its sub-frames can post to it; only the top frame gets it.
  g_signal_connect(
      content,
      (std::string("script-message-with-reply-received::") + page_call::kMessageHandler).c_str(),
      G_CALLBACK(&WebWindow::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, page_call::kMessageHandler, page_call::kHostWorld);
  g_signal_connect(
      content, (std::string("script-message-received::") + page_call::kTextFieldHandler).c_str(),
      G_CALLBACK(&WebWindow::on_text_field), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, page_call::kTextFieldHandler, page_call::kHostWorld);
  add_script(content, page_call::host_channel_script(), page_call::kHostWorld);
  add_script(content, page_call::host_object_script(), nullptr);
  if (!options.page_script.empty()) add_script(content, options.page_script, nullptr);

  // The application's own pages (start, error, settings, palette) are simple and draw fine
  // without compositing, while entering it for the first time costs a web process a lot where
  // GL is software (≈0.8 s of its main thread and ≈70 MB here): paid by the start page, it
  // delayed the service page's first script. The service's pages get WebKit's own choice where
  // a GPU draws; with GL on the CPU compositing buys them nothing for that price. The view is
  // born with the policy: changed on a view related to another, it would cost the view the
  // shared process.
  GObjectPtr<WebKitSettings> settings = adopt(webkit_settings_new());
  service_compositing_ = owner_.gpu_rendering()
                             ? webkit_settings_get_hardware_acceleration_policy(settings.get())
                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // getUserMedia and getDisplayMedia exist for every page; whether one gets a device is the
  // host's answer to its permission request.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  use_mock_capture_devices_if_asked(settings.get());
  // The inspector would show and change any page, the shell's own included: never offered.
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // A related view shares its web process (and so its context) but keeps its own content
  // manager: the channel and the scripts belong to this window.
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                                 content, "settings", settings.get(),
                                                 "related-view", related, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                                 content, "settings", settings.get(), "web-context",
                                                 webkit_web_context_get_default(), nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&WebWindow::on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(&WebWindow::on_web_process_terminated), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&WebWindow::on_permission_request),
                   this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(&WebWindow::on_show_notification), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&WebWindow::on_context_menu), this);
  open_link_in_browser_ = adopt(g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING));
  g_signal_connect(open_link_in_browser_.get(), "activate",
                   G_CALLBACK(&WebWindow::on_open_link_in_browser), this);
  save_image_ = adopt(g_simple_action_new("save-image", G_VARIANT_TYPE_STRING));
  g_signal_connect(save_image_.get(), "activate", G_CALLBACK(&WebWindow::on_save_image), this);

  // The page's process starts with the load, and starts up while the toolkit builds the window
  // (its theme is loaded then, the first time).
  load(options.url);
  // The lookup starts the engine's network process too, which the page's first request would
  // otherwise wait for, after its own process and its scripts.
  if (!options.first_host.empty()) {
    webkit_web_context_prefetch_dns(webkit_web_view_get_context(view_), options.first_host.c_str());
  }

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
  if (options.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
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
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  browser_keys_ = options.browser_keys;
  if (browser_keys_) {
    // Room for the find bar over the page, which is made at its first showing.
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_widget_show(overlay_);
    // Before the default handler, which hands the key to the focused widget (the page).
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&WebWindow::on_key_press), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(&WebWindow::on_key_release), this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(&WebWindow::on_scroll), this);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(&WebWindow::on_enter_fullscreen), this);
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }
  // Pages of other windows (the shell's own) have nothing to print.
  g_signal_connect(view_, "print", G_CALLBACK(&WebWindow::on_print), this);
  // Keyboard input goes to the page as soon as the window has the focus.
  gtk_widget_set_can_focus(GTK_WIDGET(view_), TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(&WebWindow::on_focus_out), this);
  g_signal_connect(window_, "realize", G_CALLBACK(&WebWindow::on_realize), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&WebWindow::on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&WebWindow::on_placement_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebWindow::on_placement_event), this);

  gtk_widget_show(GTK_WIDGET(view_));
  if (options.visible) {
    gtk_widget_show(window_);
    use_activation_token(window_, activation_token);
    gtk_window_present(win);
  }
}

WebWindow::~WebWindow() {
  if (placement_report_ != 0) g_source_remove(placement_report_);
  find_bar_.reset();
  // Late messages from a view that is going away must not reach this object.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(open_link_in_browser_.get(), this);
  g_signal_handlers_disconnect_by_data(save_image_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
      gdk_window_remove_filter(gdk_window, &WebWindow::on_x_event, this);
    }
    gtk_widget_destroy(window_);
  }
}

void WebWindow::bring_forward(bool restore, const std::string& activation_token) {
  gtk_widget_show(window_);
  // Out of the minimised state before the focus request: a minimised window takes none.
  if (restore) gtk_window_deiconify(GTK_WINDOW(window_));
  use_activation_token(window_, activation_token);
  focus();
}

void WebWindow::hide() {
  gtk_widget_hide(window_);
}

void WebWindow::minimise() {
  gtk_window_iconify(GTK_WINDOW(window_));
}

void WebWindow::focus() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window || !gtk_widget_get_visible(window_)) return;
  // A fresh server timestamp makes the request count as the user's own, so that
  // window managers with focus-stealing prevention honour it. Leaving the
  // minimised state is a separate operation.
  gdk_window_focus(gdk_window, server_time(window_));
}

bool WebWindow::visible() const {
  return gtk_widget_get_visible(window_);
}

bool WebWindow::focused() const {
  return gtk_window_is_active(GTK_WINDOW(window_));
}

void WebWindow::fix_size(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void WebWindow::start_drag() {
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

void WebWindow::set_size(int width, int height) {
  if (!resizable_) fix_size(width, height);
  if (layer_) gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void WebWindow::eval(const std::string& script, const char* world) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, world, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebWindow::eval(const std::string& script, std::function<void(Result<>)> done) {
  // The task holds the view until it finishes, and WebKit finishes every evaluation (with an
  // error when the page or its process goes), so `done` is always called and freed.
  auto boxed = std::make_unique<std::function<void(Result<>)>>(std::move(done));
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      &WebWindow::on_evaluated, boxed.release());
}

void WebWindow::on_evaluated(GObject* view, GAsyncResult* result, gpointer done) {
  std::unique_ptr<std::function<void(Result<>)>> call(
      static_cast<std::function<void(Result<>)>*>(done));
  ErrorSlot failure;
  GObjectPtr<JSCValue> value = adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, failure.out()));
  if (!value) {
    (*call)(error(failure.message("script failed")));
    return;
  }
  (*call)({});
}

void WebWindow::load(const std::string& url) {
  own_load_ = url;
  last_load_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  auto verdict =
      w->owner_.deliver_window_event({w->label_, platform::WindowEventKind::CloseRequested});
  return verdict == platform::EventVerdict::PreventClose;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // A keyboard grab (the window manager moving the window, a global shortcut's key) takes
  // the keyboard for a moment but leaves the input focus where it is: not a loss of focus.
  if (w->focus_out_by_grab_) return FALSE;
  w->owner_.deliver_window_event({w->label_, platform::WindowEventKind::FocusLost});
  return FALSE;
}

void WebWindow::on_realize(GtkWidget* widget, gpointer self) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_window_add_filter(gdk_window, &WebWindow::on_x_event, self);
  }
}

// Sees the X focus events before GDK turns them into focus-out-event, which does not say why
// the focus went. GDK takes them through XInput 2 where the server has it, else from the core
// protocol.
GdkFilterReturn WebWindow::on_x_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(native);
  auto* w = static_cast<WebWindow*>(self);
  if (event->type == FocusOut) {
    w->focus_out_by_grab_ = event->xfocus.mode == NotifyGrab;
  } else if (event->type == GenericEvent && event->xcookie.evtype == XI_FocusOut &&
             event->xcookie.data) {
    w->focus_out_by_grab_ =
        static_cast<const XIFocusOutEvent*>(event->xcookie.data)->mode == XINotifyGrab;
  }
  return GDK_FILTER_CONTINUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->window_ = nullptr;
  if (w->placement_report_ != 0) g_source_remove(std::exchange(w->placement_report_, 0));
  std::string label = w->label_;
  // Deletes *w.
  w->owner_.forget_window(label);
}

// Reported once the events already queued have been handled: a window manager's answer to one
// request (a new state, then the matching size and place) arrives as several events, and the
// report then sees them all.
gboolean WebWindow::on_placement_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // The page's full screen ends with the window's, whoever ends it.
  if (event->type == GDK_WINDOW_STATE &&
      (event->window_state.new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    w->page_fullscreen_ = false;
  }
  if (w->placement_report_ == 0) {
    w->placement_report_ = g_idle_add(&WebWindow::report_placement, w);
  }
  return FALSE;
}

gboolean WebWindow::report_placement(gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->placement_report_ = 0;
  if (w->window_) w->owner_.deliver_placement(w->label_, w->placement());
  return G_SOURCE_REMOVE;
}

int WebWindow::scale() const {
  return std::max(1, gtk_widget_get_scale_factor(window_));
}

platform::WindowPlacement WebWindow::placement() const {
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

void WebWindow::set_decorated(bool decorated) {
  gtk_window_set_decorated(GTK_WINDOW(window_), decorated);
}

void WebWindow::move_to(int x, int y) {
  const int factor = scale();
  gtk_window_move(GTK_WINDOW(window_), x / factor, y / factor);
}

void WebWindow::resize_to(int width, int height) {
  const int factor = scale();
  set_size(std::max(1, width / factor), std::max(1, height / factor));
}

// GTK hands a new size or place to the window manager only at its next layout, while a state
// request goes out at once: the manager would keep the old size and place as the ones to return
// to. Pending size and place go out first.
void WebWindow::send_pending_geometry() {
  gtk_container_check_resize(GTK_CONTAINER(window_));
}

void WebWindow::set_maximized(bool maximized) {
  send_pending_geometry();
  if (maximized) {
    gtk_window_maximize(GTK_WINDOW(window_));
  } else {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  }
}

void WebWindow::set_fullscreen(bool fullscreen) {
  send_pending_geometry();
  if (fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  return static_cast<WebWindow*>(self)->decide_navigation(decision, type);
}

bool WebWindow::decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* to_uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* from_uri = webkit_web_view_get_uri(view_);
  const std::string to = to_uri ? to_uri : "";
  const std::string from = from_uri ? from_uri : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;

  // The application's own load goes ahead once, wherever the window was.
  if (!new_window && platform::is_own_load(own_load_, to)) {
    own_load_.clear();
    own_load_under_way_ = true;
    pending_outside_.clear();
    return false;
  }
  auto verdict = platform::may_navigate(owner_.local_scheme(), from, to)
                     ? platform::NavigationVerdict::Allow
                     : platform::NavigationVerdict::Refuse;
  if (verdict == platform::NavigationVerdict::Allow && navigation_policy_) {
    verdict = navigation_policy_({from, to, new_window});
  }
  // This question comes for sub-frames too, without saying which frame navigates: an outside
  // page in a frame of the service stays a frame. A top-level move is caught when the main
  // frame starts loading it (check_main_frame_load).
  if (!new_window) pending_outside_.clear();
  if (verdict == platform::NavigationVerdict::OpenOutside && !new_window) {
    pending_outside_ = to;
    return false;
  }
  if (verdict == platform::NavigationVerdict::Allow) return false;
  webkit_policy_decision_ignore(decision);
  if (verdict == platform::NavigationVerdict::OpenOutside) open_outside(to.c_str());
  return true;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  static_cast<WebWindow*>(self)->check_main_frame_load(event);
}

// load-changed reports the main frame only: a load that leaves for outside is stopped there and
// handed to the browser; the page the window shows stays.
void WebWindow::check_main_frame_load(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    own_load_under_way_ = false;
    const char* uri = webkit_web_view_get_uri(view_);
    choose_compositing(uri);
    owner_.deliver_window_event({label_, platform::WindowEventKind::PageCommitted, uri ? uri : ""});
  }
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
  // The navigation decided last is the one the main frame starts: a frame's navigation never
  // reaches here.
  std::string outside = std::exchange(pending_outside_, std::string());
  if (outside.empty() || own_load_under_way_) return;
  sent_outside_ = outside;
  webkit_web_view_stop_loading(view_);
  open_outside(outside.c_str());
}

void WebWindow::choose_compositing(const char* committed_uri) {
  const auto wanted = committed_uri && platform::is_local(owner_.local_scheme(), committed_uri)
                          ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                          : service_compositing_;
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  if (webkit_settings_get_hardware_acceleration_policy(settings) != wanted) {
    webkit_settings_set_hardware_acceleration_policy(settings, wanted);
  }
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                   gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->sent_outside_.empty() || !failing_uri || w->sent_outside_ != failing_uri) return FALSE;
  w->sent_outside_.clear();
  return TRUE;  // no error page: the window keeps the page it shows
}

void WebWindow::open_outside(const char* uri) {
  ErrorSlot error;
  if (!gtk_show_uri_on_window(GTK_WINDOW(window_), uri, server_time(window_), error.out())) {
    g_warning("could not hand %s to the default browser: %s", uri,
              error.message("unknown error").c_str());
  }
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult* hit, gpointer self) {
  // TRUE keeps the menu closed.
  return !static_cast<WebWindow*>(self)->choose_context_menu(menu, hit);
}

bool WebWindow::choose_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const platform::ContextMenuHandlers& handlers = owner_.context_menu_handlers();
  const platform::MenuContext context = menu_context(menu, hit, webkit_web_view_get_uri(view_));
  std::vector<platform::MenuSection> sections;
  if (handlers.choose) sections = handlers.choose(label_, context);
  const auto shown =
      rebuild_menu(menu, sections, context,
                   {G_ACTION(open_link_in_browser_.get()), G_ACTION(save_image_.get())});
  if (handlers.shown) handlers.shown(label_, shown);
  return !shown.empty();
}

void WebWindow::on_open_link_in_browser(GSimpleAction*, GVariant* address, gpointer self) {
  static_cast<WebWindow*>(self)->open_outside(g_variant_get_string(address, nullptr));
}

// Handed to the engine's downloads like any other, where it is decided where it lands; the
// engine carries a download to its end without our reference.
void WebWindow::on_save_image(GSimpleAction*, GVariant* address, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  adopt(webkit_web_view_download_uri(w->view_, g_variant_get_string(address, nullptr)));
}

void WebWindow::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  platform::WindowEvent event{w->label_, platform::WindowEventKind::WebProcessTerminated,
                              uri && *uri ? uri : w->last_load_, termination_reason(reason)};
  // Delivered from the loop, not from inside the engine's signal: the host answers with a load.
  GtkPlatform& owner = w->owner_;
  owner.run_on_ui([&owner, event = std::move(event)] { owner.deliver_window_event(event); });
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<WebWindow*>(self)->handle_message(value, reply);
  return TRUE;
}

void WebWindow::on_text_field(WebKitUserContentManager*, JSCValue*, gpointer self) {
  static_cast<WebWindow*>(self)->owner_.text_field_focused();
}

void WebWindow::settle(std::uint64_t id, bool ok, const std::string& text) {
  auto waiting = waiting_.extract(id);
  if (waiting.empty()) return;
  webkit_script_message_reply_return_error_message(waiting.mapped().get(),
                                                   page_call::framed_answer(ok, text).c_str());
}

void WebWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  const std::uint64_t id = owner_.next_reply_id();
  waiting_.emplace(id, webkit_script_message_reply_ref(reply));
  // Only the number goes with the command, never WebKit's reply or a JavaScript context: the
  // answer may come from any thread, at any time later.
  auto answer = std::make_shared<page_call::Reply>(
      [&owner = owner_, label = label_, id](bool ok, std::string text) {
        owner.settle_reply(label, id, ok, std::move(text));
      });
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    // The string's length is known without copying its text: a message far too large is
    // refused before anything reads it.
    GObjectPtr<JSCValue> length = adopt(jsc_value_object_get_property(value, "length"));
    if (!length || !jsc_value_is_number(length.get())) {
      answer->reject("invalid message");
      return;
    }
    if (page_call::certainly_too_large(jsc_value_to_double(length.get()))) {
      answer->reject(page_call::too_large_text());
      return;
    }
    GCharPtr chars(jsc_value_to_string(value));
    if (chars) text = chars.get();
  }
  const char* uri = webkit_web_view_get_uri(view_);
  auto call = page_call::accept(text, label_, uri ? uri : "", origin_of(uri));
  if (!call) {
    answer->reject(call.error());
    return;
  }
  owner_.deliver_invocation(*call, std::move(answer));
}

// Every request is answered: by the host through the number it carries, or denied when the
// window goes first (waiting_permissions_).
gboolean WebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const std::uint64_t id = w->owner_.next_reply_id();
  w->waiting_permissions_.emplace(id, WaitingPermission(request));
  const char* uri = webkit_web_view_get_uri(w->view_);
  platform::PermissionRequest asked{w->label_, uri ? uri : "", kinds_of(request)};
  auto answer = std::make_shared<platform::PermissionAnswer>(
      [&owner = w->owner_, label = w->label_, id](bool allow) {
        owner.settle_permission(label, id, allow);
      });
  w->owner_.deliver_permission_request(asked, std::move(answer));
  return TRUE;
}

void WebWindow::settle_permission(std::uint64_t id, bool allow) {
  auto waiting = waiting_permissions_.extract(id);
  if (!waiting.empty()) waiting.mapped().settle(allow);
}

// WebKit shows a page's notification only after its permission was given; the host decides
// again at showing, through the desktop's notifications instead of WebKit's own.
gboolean WebWindow::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                         gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const char* uri = webkit_web_view_get_uri(w->view_);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  w->owner_.deliver_page_notification(
      {w->label_, uri ? uri : "", title ? title : "", body ? body : ""});
  return TRUE;
}

void WebWindow::set_zoom(double level) {
  if (webkit_web_view_get_zoom_level(view_) != level) webkit_web_view_set_zoom_level(view_, level);
}

void WebWindow::open_find_bar(const platform::FindBarTexts& texts) {
  if (!overlay_) return;
  if (!find_bar_) find_bar_ = std::make_unique<FindBar>(view_, GTK_OVERLAY(overlay_), texts);
  find_bar_->open();
}

void WebWindow::run_print_dialog() {
  GObjectPtr<WebKitPrintOperation> operation = adopt(webkit_print_operation_new(view_));
  // The operation keeps itself until a print the user started has been sent.
  webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window_));
}

void WebWindow::reload() {
  webkit_web_view_reload(view_);
}

std::optional<std::string> WebWindow::history_address(int step) const {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  WebKitBackForwardListItem* item =
      list ? webkit_back_forward_list_get_nth_item(list, step) : nullptr;
  const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

void WebWindow::go_through_history(int step) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  WebKitBackForwardListItem* item =
      list ? webkit_back_forward_list_get_nth_item(list, step) : nullptr;
  if (item) webkit_web_view_go_to_back_forward_list_item(view_, item);
}

bool WebWindow::report_key(std::string key, GdkModifierType state) {
  const char* uri = webkit_web_view_get_uri(view_);
  platform::PressedKey press{label_,
                             uri ? uri : "",
                             std::move(key),
                             (state & GDK_CONTROL_MASK) != 0,
                             (state & GDK_SHIFT_MASK) != 0,
                             (state & GDK_MOD1_MASK) != 0,
                             (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0};
  return owner_.deliver_key(press);
}

gboolean WebWindow::on_key_press(GtkWidget* window, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // Letters by their small form: Shift is reported apart.
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  const bool taken = name && w->report_key(name, GdkModifierType(event->state));
  if (!taken && gtk_window_get_focus(GTK_WINDOW(window)) == GTK_WIDGET(w->view_)) {
    w->page_presses_.insert(event->hardware_keycode);
  }
  return taken;
}

gboolean WebWindow::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->page_presses_.erase(event->hardware_keycode) > 0) return FALSE;
  return gtk_window_get_focus(GTK_WINDOW(w->window_)) == GTK_WIDGET(w->view_);
}

gboolean WebWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  int steps = 0;  // up is positive
  if (event->direction == GDK_SCROLL_UP) {
    steps = 1;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    steps = -1;
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    w->scroll_steps_ -= event->delta_y;
    steps = static_cast<int>(w->scroll_steps_);
    w->scroll_steps_ -= steps;
    if (steps == 0) return TRUE;  // a part of a step, not the page's either
  } else {
    return FALSE;
  }
  bool taken = false;
  for (int i = 0; i != steps; i += steps > 0 ? 1 : -1) {
    taken = w->report_key(steps > 0 ? "WheelUp" : "WheelDown", GdkModifierType(event->state));
  }
  return taken;
}

gboolean WebWindow::on_enter_fullscreen(WebKitWebView*, gpointer self) {
  // WebKit goes on to make the window full screen.
  static_cast<WebWindow*>(self)->page_fullscreen_ = true;
  return FALSE;
}

gboolean WebWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  // Unhandled, WebKit shows the print dialog.
  return !static_cast<WebWindow*>(self)->browser_keys_;
}

}  // namespace orvan::gtk
