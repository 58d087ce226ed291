// The notice over a page that has gone full screen: its origin and how to leave, on GTK widgets
// over the web view (never in the page, which cannot cover or change it), for a few seconds.
// Pointer input goes through it to the page.
#pragma once

#include <gtk/gtk.h>

#include "platform/gtk/handle.h"
#include "platform/page_asks.h"

namespace orvan::gtk {

class FullscreenNotice {
 public:
  // Puts the notice, hidden, into `overlay`, which holds the view.
  explicit FullscreenNotice(GtkOverlay* overlay);
  ~FullscreenNotice();
  FullscreenNotice(const FullscreenNotice&) = delete;
  FullscreenNotice& operator=(const FullscreenNotice&) = delete;

  // Shown for `notice.shown_for`, from now.
  void show(const platform::FullscreenNotice& notice);
  void hide();

 private:
  static gboolean on_timeout(gpointer self);
  void stop_timer();

  GObjectPtr<GtkWidget> revealer_;
  GObjectPtr<GtkWidget> origin_;
  GObjectPtr<GtkWidget> hint_;
  guint timer_ = 0;
};

}  // namespace orvan::gtk
