#include "platform/gtk/page_navigation.h"

#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/toplevel.h"

namespace orvan::gtk {
namespace {

platform::NavigationKind kind_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return platform::NavigationKind::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return platform::NavigationKind::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return platform::NavigationKind::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return platform::NavigationKind::Reload;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return platform::NavigationKind::Other;
}

}  // namespace

void open_in_browser(GtkWidget* from, const char* uri) {
  GtkWidget* top = from ? gtk_widget_get_toplevel(from) : nullptr;
  GtkWindow* window = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  ErrorSlot error;
  if (!gtk_show_uri_on_window(window, uri, window ? server_time(top) : GDK_CURRENT_TIME,
                              error.out())) {
    g_warning("could not hand %s to the default browser: %s", uri,
              error.message("unknown error").c_str());
  }
}

PageNavigation::PageNavigation(GtkPlatform& owner, WebKitWebView* view,
                               platform::NavigationPolicy policy)
    : owner_(owner), view_(view), policy_(std::move(policy)) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&PageNavigation::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&PageNavigation::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&PageNavigation::on_load_failed), this);
}

PageNavigation::~PageNavigation() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean PageNavigation::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  return static_cast<PageNavigation*>(self)->decide(decision, type);
}

bool PageNavigation::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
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
  if (verdict == platform::NavigationVerdict::Allow && policy_) {
    platform::NavigationRequest asked{from, to, new_window};
    if (action) {
      asked.redirect = webkit_navigation_action_is_redirect(action);
      // The view already names the redirect's target; what answered with it is the address
      // the main frame was loading.
      if (asked.redirect && !loading_.empty()) asked.from = loading_;
      asked.kind = kind_of(action);
      asked.user_gesture = webkit_navigation_action_is_user_gesture(action);
    }
    verdict = policy_(asked);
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
  if (verdict == platform::NavigationVerdict::OpenOutside) {
    open_in_browser(GTK_WIDGET(view_), to.c_str());
  }
  return true;
}

void PageNavigation::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  static_cast<PageNavigation*>(self)->check_main_frame_load(event);
}

// load-changed reports the main frame only: a load that leaves for outside is stopped there and
// handed to the browser; the page the window shows stays.
void PageNavigation::check_main_frame_load(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) own_load_under_way_ = false;
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    const char* uri = webkit_web_view_get_uri(view_);
    loading_ = uri ? uri : "";
  } else {
    loading_.clear();
  }
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
  // The navigation decided last is the one the main frame starts: a frame's navigation never
  // reaches here.
  std::string outside = std::exchange(pending_outside_, std::string());
  if (outside.empty() || own_load_under_way_) return;
  sent_outside_ = outside;
  webkit_web_view_stop_loading(view_);
  open_in_browser(GTK_WIDGET(view_), outside.c_str());
}

gboolean PageNavigation::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                        GError*, gpointer self) {
  auto* n = static_cast<PageNavigation*>(self);
  if (n->sent_outside_.empty() || !failing_uri || n->sent_outside_ != failing_uri) return FALSE;
  n->sent_outside_.clear();
  return TRUE;  // no error page: the window keeps the page it shows
}

}  // namespace orvan::gtk
