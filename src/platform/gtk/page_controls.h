// What a browser does with the page a window shows: zoom, the find bar, printing (the user's and
// the page's own, which the host may refuse), reloading and the history.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/windows.h"

namespace orvan::gtk {

class FindBar;
class GtkPlatform;
class Toplevel;

class PageControls {
 public:
  // `overlay`: where the find bar goes, over the view; null for a window without browser
  // behaviours, whose page neither prints nor goes full screen.
  PageControls(GtkPlatform& owner, std::string label, Toplevel& toplevel, WebKitWebView* view,
               GtkOverlay* overlay);
  ~PageControls();
  PageControls(const PageControls&) = delete;
  PageControls& operator=(const PageControls&) = delete;

  void set_zoom(double level);
  void open_find_bar(const platform::FindBarTexts& texts);
  // The user's own print; returns when the user has closed the dialog.
  void run_print_dialog();
  void reload();
  std::optional<std::string> history_address(int step) const;
  void go_through_history(int step);

 private:
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);

  GtkPlatform& owner_;
  std::string label_;
  Toplevel& toplevel_;
  WebKitWebView* view_;  // outlives this
  GtkOverlay* overlay_;  // owned by the window
  std::unique_ptr<FindBar> find_bar_;
};

}  // namespace orvan::gtk
