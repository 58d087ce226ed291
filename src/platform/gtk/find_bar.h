// A window's find bar: GTK widgets over the top right of the web view (never in the page), driving
// WebKit's find controller. Made at its first showing.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/handle.h"
#include "platform/windows.h"

namespace orvan::gtk {

class FindBar {
 public:
  // Puts the bar, hidden, into `overlay`, which holds `view`.
  FindBar(WebKitWebView* view, GtkOverlay* overlay, const platform::FindBarTexts& texts);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shown with the keyboard in its box, the text there selected and searched again.
  void open();
  // Hidden, the matches no longer marked, the keyboard back with the page.
  void close();

 private:
  static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_search_changed(GtkSearchEntry*, gpointer self);
  static void on_previous(GtkButton*, gpointer self);
  static void on_next(GtkButton*, gpointer self);
  static void on_close(GtkButton*, gpointer self);
  static void on_counted(WebKitFindController*, guint count, gpointer self);
  static void on_failed(WebKitFindController*, gpointer self);

  void search();
  void step(bool forward);
  void show_count();

  WebKitWebView* view_;  // the window's; outlives the bar
  std::string not_found_;
  // Our own references: the widgets may be destroyed with the window before the bar goes, and
  // the handlers are taken off them then.
  GObjectPtr<WebKitFindController> controller_;
  GObjectPtr<GtkWidget> revealer_;
  GObjectPtr<GtkWidget> entry_;
  GObjectPtr<GtkWidget> count_;
  GObjectPtr<GtkWidget> previous_;
  GObjectPtr<GtkWidget> next_;
  GObjectPtr<GtkWidget> close_;
  // The matches of the text searched last, and which of them is marked (from 1). WebKit tells
  // the count but not the place: the place follows the steps, wrapping around as they do.
  guint total_ = 0;
  guint current_ = 0;
};

}  // namespace orvan::gtk
