// The page's own full screen (the fullscreen API) in a window with browser behaviours: each ask
// goes to the host, which may refuse it; an accepted one shows the notice over the page. The
// part tells the host when the page's full screen ends and whether a pointer button was pressed
// in the page since then.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/fullscreen_notice.h"

namespace orvan::gtk {

class GtkPlatform;
class Toplevel;

class PageFullscreen {
 public:
  PageFullscreen(GtkPlatform& owner, std::string label, Toplevel& toplevel, WebKitWebView* view,
                 GtkOverlay* overlay);
  ~PageFullscreen();
  PageFullscreen(const PageFullscreen&) = delete;
  PageFullscreen& operator=(const PageFullscreen&) = delete;

 private:
  void ended();

  static gboolean on_enter(WebKitWebView*, gpointer self);
  static gboolean on_leave(WebKitWebView*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);

  GtkPlatform& owner_;
  std::string label_;
  Toplevel& toplevel_;
  WebKitWebView* view_;  // outlives this
  FullscreenNotice notice_;
  bool in_fullscreen_ = false;
  bool clicked_since_left_ = false;
};

}  // namespace orvan::gtk
