// The keys of a window that takes browser keys: each press (and Ctrl with the wheel) goes to the
// host's key handler before the page, which sees only what the host leaves.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

namespace orvan::gtk {

class GtkPlatform;

class BrowserKeys {
 public:
  BrowserKeys(GtkPlatform& owner, std::string label, GtkWidget* window, WebKitWebView* view);
  ~BrowserKeys();
  BrowserKeys(const BrowserKeys&) = delete;
  BrowserKeys& operator=(const BrowserKeys&) = delete;

 private:
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  bool report_key(std::string key, GdkModifierType state);
  bool page_has_keyboard() const;

  GtkPlatform& owner_;
  std::string label_;
  GtkWidget* window_;    // outlives this
  WebKitWebView* view_;  // outlives this
  // Keys down whose press went to the page. A release without its press (of the window's own
  // keys, of a key typed into the find bar or pressed in a dialog that closed on it) is kept
  // from the page: WebKit then loses the page's next key.
  std::set<guint16> page_presses_;
  // Smooth scrolling comes in fractions of a wheel step.
  double scroll_steps_ = 0;
};

}  // namespace orvan::gtk
