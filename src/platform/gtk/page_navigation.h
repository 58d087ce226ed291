// A window's navigation rules as the engine asks them: the application's own loads go ahead,
// the local scheme is kept from other pages, the host's policy decides the rest; an address
// that leads outside is handed to the desktop's default browser and the page shown stays.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;

// Hands `uri` to the desktop's default browser, on behalf of the window holding `from`.
void open_in_browser(GtkWidget* from, const char* uri);

class PageNavigation {
 public:
  PageNavigation(GtkPlatform& owner, WebKitWebView* view, platform::NavigationPolicy policy);
  ~PageNavigation();
  PageNavigation(const PageNavigation&) = delete;
  PageNavigation& operator=(const PageNavigation&) = delete;

  // The application is about to load `url` itself (see WebWindows::load).
  void expect_own_load(const std::string& url) { own_load_ = url; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri,
                                 GError* error, gpointer self);
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void check_main_frame_load(WebKitLoadEvent event);

  GtkPlatform& owner_;
  WebKitWebView* view_;  // the window's, which outlives this
  platform::NavigationPolicy policy_;
  // The address of the application's own load until its navigation has been decided.
  std::string own_load_;
  // Whether the load under way is the application's own.
  bool own_load_under_way_ = false;
  // An address outside the application that the last navigation decided leads to, until the
  // main frame starts loading it (then it goes to the browser instead) or another navigation
  // is decided; and the last one handed over, whose cancellation shows no error page.
  std::string pending_outside_;
  std::string sent_outside_;
  // The address the main frame is loading, from its start (or last redirect) until it commits.
  std::string loading_;
};

}  // namespace orvan::gtk
