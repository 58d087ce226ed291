#include "platform/gtk/page_controls.h"

#include <utility>

#include "platform/gtk/find_bar.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/toplevel.h"

namespace orvan::gtk {
namespace {

gboolean refuse(WebKitWebView*, gpointer) {
  return TRUE;
}

// The dialog runs a loop of its own until it closes, in which the window may go: what is needed
// afterwards is taken before.
void run_dialog(GtkPlatform& owner, const std::string& label, WebKitPrintOperation* operation,
                GtkWindow* parent, bool by_page) {
  const WebKitPrintOperationResponse response =
      webkit_print_operation_run_dialog(operation, parent);
  if (const auto& closed = owner.print_events().closed) {
    closed(label, by_page,
           response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT ? platform::PrintEnd::Printed
                                                             : platform::PrintEnd::Dismissed);
  }
}

}  // namespace

PageControls::PageControls(GtkPlatform& owner, std::string label, Toplevel& toplevel,
                           WebKitWebView* view, GtkOverlay* overlay)
    : owner_(owner), label_(std::move(label)), toplevel_(toplevel), view_(view), overlay_(overlay) {
  // Pages of other windows (the shell's own) have nothing to print, and no notice could be
  // shown over them in the full screen.
  g_signal_connect(view_, "print", G_CALLBACK(&PageControls::on_print), this);
  if (!overlay_) g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(refuse), nullptr);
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
  run_dialog(owner_, std::string(label_), operation.get(), toplevel_.window(), false);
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

gboolean PageControls::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* c = static_cast<PageControls*>(self);
  if (!c->overlay_) return TRUE;
  const auto& asked = c->owner_.print_events().asked;
  const char* uri = webkit_web_view_get_uri(c->view_);
  if (!asked || !asked({c->label_, uri ? uri : ""})) return TRUE;
  // Run here rather than by WebKit, to learn when and how it closed.
  GObjectPtr<WebKitPrintOperation> kept = retain(operation);
  run_dialog(c->owner_, std::string(c->label_), kept.get(), c->toplevel_.window(), true);
  return TRUE;
}

}  // namespace orvan::gtk
