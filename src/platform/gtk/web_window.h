// One labelled top-level window with its web view, its content manager (host
// object, page script, message channel) and its signal wiring.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "base/result.h"

#include "platform/gtk/handle.h"
#include "platform/gtk/permission_requests.h"
#include "platform/window_placement.h"
#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;
class FindBar;

class WebWindow {
 public:
  // `related`: a view whose web process this one shares; nullptr for a process of its own.
  // `activation_token`: a launcher's permission to bring it forward, when shown at once.
  WebWindow(GtkPlatform& owner, const platform::WindowOptions& options,
            WebKitWebView* related = nullptr, const std::string& activation_token = {});
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Shown, restored when `restore` and it is minimised, then focused.
  void bring_forward(bool restore, const std::string& activation_token = {});
  void hide();
  void minimise();
  bool visible() const;
  bool focused() const;
  void set_size(int width, int height);
  void start_drag();
  // Place and state in physical pixels; see platform::WindowPlacements.
  platform::WindowPlacement placement() const;
  void set_decorated(bool decorated);
  void move_to(int x, int y);
  void resize_to(int width, int height);
  void set_maximized(bool maximized);
  void set_fullscreen(bool fullscreen);
  WebKitWebView* view() const { return view_; }
  const std::string& process_group() const { return process_group_; }
  void eval(const std::string& script, const char* world = nullptr);
  // Calls `done` with the outcome, on the UI thread, also when the window goes first.
  void eval(const std::string& script, std::function<void(Result<>)> done);
  // The application's own load; see WebWindows::load.
  void load(const std::string& url);
  // Answers the page call waiting under `id`, if it still waits. UI thread only.
  void settle(std::uint64_t id, bool ok, const std::string& text);
  // Answers the permission request waiting under `id`, if it still waits. UI thread only.
  void settle_permission(std::uint64_t id, bool allow);
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

  // A browser's operations; see WebWindows.
  void set_zoom(double level);
  void open_find_bar(const platform::FindBarTexts& texts);
  // Returns when the user has closed the dialog.
  void run_print_dialog();
  void reload();
  std::optional<std::string> history_address(int step) const;
  void go_through_history(int step);

 private:
  void focus();
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer self);
  static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_placement_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean report_placement(gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_text_field(WebKitUserContentManager*, JSCValue*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);
  static void on_open_link_in_browser(GSimpleAction*, GVariant* address, gpointer self);
  static void on_save_image(GSimpleAction*, GVariant* address, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  bool report_key(std::string key, GdkModifierType state);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self);
  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer done);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri,
                                 GError* error, gpointer self);

  bool decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void check_main_frame_load(WebKitLoadEvent event);
  void open_outside(const char* uri);

  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void fix_size(int width, int height);
  int scale() const;
  void send_pending_geometry();

  GtkPlatform& owner_;
  std::string label_;
  std::string process_group_;
  bool resizable_ = true;
  // Shown as a layer surface (WindowOptions::overlay where the compositor offers it).
  bool layer_ = false;
  // Whether the last X FocusOut came from a keyboard grab rather than a change of focus.
  bool focus_out_by_grab_ = false;
  GtkWidget* window_ = nullptr;    // owned by GTK as a toplevel
  WebKitWebView* view_ = nullptr;  // owned by window_
  // Browser keys, zoom, find and print (WindowOptions::browser_keys).
  bool browser_keys_ = false;
  GtkWidget* overlay_ = nullptr;  // owned by window_; holds the view and the find bar
  std::unique_ptr<FindBar> find_bar_;
  // Keys down whose press went to the page. A release without its press (of the window's own
  // keys, of a key typed into the find bar or pressed in a dialog that closed on it) is kept
  // from the page: WebKit then loses the page's next key.
  std::set<guint16> page_presses_;
  // Smooth scrolling comes in fractions of a wheel step.
  double scroll_steps_ = 0;
  // The page asked for the full screen and the window has not left it since.
  bool page_fullscreen_ = false;
  GObjectPtr<WebKitUserContentManager> content_;
  // Page calls waiting for their command, by number. WebKit's reply objects are touched only on
  // the UI thread (here): what travels with a command to a worker is the number alone, and a
  // call still waiting when the window goes is released with it.
  std::unordered_map<std::uint64_t,
                     Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>>
      waiting_;
  // Permission requests waiting for the host, by number; those still waiting when the window
  // goes are denied with it.
  std::unordered_map<std::uint64_t, WaitingPermission> waiting_permissions_;
  // The pending report of a move, resize or state change: one per burst of such events.
  guint placement_report_ = 0;
  platform::NavigationPolicy navigation_policy_;
  // The address of the application's own load until its navigation has been decided, and of
  // the last one (what to report when the process ends before a page was shown).
  std::string own_load_;
  std::string last_load_;
  // Whether the load under way is the application's own.
  bool own_load_under_way_ = false;
  // An address outside the application that the last navigation decided leads to, until the
  // main frame starts loading it (then it goes to the browser instead) or another navigation
  // is decided; and the last one handed over, whose cancellation shows no error page.
  std::string pending_outside_;
  std::string sent_outside_;
  // The compositing policy of the service's pages (WebKit's own where a GPU draws); the
  // application's own pages are drawn without compositing.
  WebKitHardwareAccelerationPolicy service_compositing_ =
      WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;

  void choose_compositing(const char* committed_uri);

  // Whether the host's menu has anything to show; the proposal is rebuilt to it.
  bool choose_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit);
  // The context menu's own entries, each given the address it acts on.
  GObjectPtr<GSimpleAction> open_link_in_browser_;
  GObjectPtr<GSimpleAction> save_image_;
};

}  // namespace orvan::gtk
