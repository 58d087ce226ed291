#include "platform/gtk/page_controls.h"

#include "platform/gtk/find_bar.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/toplevel.h"

namespace orvan::gtk {

PageControls::PageControls(Toplevel& toplevel, WebKitWebView* view, GtkOverlay* overlay)
    : toplevel_(toplevel), view_(view), overlay_(overlay) {
  if (overlay_) {
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(&PageControls::on_enter_fullscreen),
                     this);
  }
  // Pages of other windows (the shell's own) have nothing to print.
  g_signal_connect(view_, "print", G_CALLBACK(&PageControls::on_print), this);
}

PageControls::~PageControls() {
  find_bar_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
}

void PageControls::set_zoom(double level) {
  if (webkit_web_view_get_zoom_level(view_) != level) webkit_web_view_set_zoom_level(view_, level);
}

void PageControls::open_find_bar(const platform::FindBarTexts& texts) {
  if (!overlay_) return;
  if (!find_bar_) find_bar_ = std::make_unique<FindBar>(view_, overlay_, texts);
  find_bar_->open();
}

void PageControls::run_print_dialog() {
  GObjectPtr<WebKitPrintOperation> operation = adopt(webkit_print_operation_new(view_));
  // The operation keeps itself until a print the user started has been sent.
  webkit_print_operation_run_dialog(operation.get(), toplevel_.window());
}

void PageControls::reload() {
  webkit_web_view_reload(view_);
}

std::optional<std::string> PageControls::history_address(int step) const {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  WebKitBackForwardListItem* item =
      list ? webkit_back_forward_list_get_nth_item(list, step) : nullptr;
  const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

void PageControls::go_through_history(int step) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  WebKitBackForwardListItem* item =
      list ? webkit_back_forward_list_get_nth_item(list, step) : nullptr;
  if (item) webkit_web_view_go_to_back_forward_list_item(view_, item);
}

gboolean PageControls::on_enter_fullscreen(WebKitWebView*, gpointer self) {
  // WebKit goes on to make the window full screen.
  static_cast<PageControls*>(self)->toplevel_.mark_page_fullscreen();
  return FALSE;
}

gboolean PageControls::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  // Unhandled, WebKit shows the print dialog.
  return static_cast<PageControls*>(self)->overlay_ == nullptr;
}

}  // namespace orvan::gtk
