// The windows a page opens itself (window.open, a link that targets a new window) once the
// navigation policy has let them: each a small window of its own beside its opener, sharing the
// opener's web process and session (so that window.opener, postMessage and window.close work),
// without the host object or the page script, titled with its origin, closed with its opener.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/handle.h"
#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;
class PageNavigation;

class PagePopups {
 public:
  // At most this many at a time; a page asking for more gets none.
  static constexpr std::size_t kMostOpen = 4;

  // `title_prefix`: what the popups' titles begin with, before their origin.
  PagePopups(GtkPlatform& owner, WebKitWebView* opener, platform::NavigationPolicy policy,
             std::string title_prefix);
  ~PagePopups();
  PagePopups(const PagePopups&) = delete;
  PagePopups& operator=(const PagePopups&) = delete;

  std::size_t open_count() const { return popups_.size(); }
  // Whether a popup shows a document of `origin` (as location.origin gives it). WebKit runs a
  // popup's pages with its opener's scripts and message channel, so a call of that origin could
  // come from either.
  bool any_shows_origin(std::string_view origin) const;

 private:
  class Popup;
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  // Drops the popup from the loop, never from inside one of its view's signals.
  void close_later(Popup* popup);

  GtkPlatform& owner_;
  WebKitWebView* opener_;  // outlives this
  platform::NavigationPolicy policy_;
  std::string title_prefix_;
  std::vector<std::unique_ptr<Popup>> popups_;
  // Tells a pending close whether this is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvan::gtk
