#include "platform/gtk/page_fullscreen.h"

#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/toplevel.h"
#include "platform/page_call.h"

namespace orvan::gtk {
namespace {

// A refused ask keeps the window as it is, but WebKit still gives the page's element the whole
// view: it is taken out again, whether it is in yet or comes in next. In the host's world, where
// the page's scripts cannot change what the calls do.
constexpr const char* kTakeOut = R"js((function () {
  function out() {
    if (document.fullscreenElement) document.exitFullscreen();
  }
  document.addEventListener("fullscreenchange", out, { once: true });
  out();
})();
)js";

}  // namespace

PageFullscreen::PageFullscreen(GtkPlatform& owner, std::string label, Toplevel& toplevel,
                               WebKitWebView* view, GtkOverlay* overlay)
    : owner_(owner), label_(std::move(label)), toplevel_(toplevel), view_(view), notice_(overlay) {
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(&PageFullscreen::on_enter), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(&PageFullscreen::on_leave), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&PageFullscreen::on_button_press), this);
}

PageFullscreen::~PageFullscreen() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

void PageFullscreen::ended() {
  if (!std::exchange(in_fullscreen_, false)) return;
  clicked_since_left_ = false;
  notice_.hide();
  if (const auto& left = owner_.fullscreen_events().left) left(label_);
}

gboolean PageFullscreen::on_enter(WebKitWebView*, gpointer self) {
  auto* f = static_cast<PageFullscreen*>(self);
  const auto& asked = f->owner_.fullscreen_events().asked;
  const char* uri = webkit_web_view_get_uri(f->view_);
  const auto notice =
      asked ? asked({{f->label_, uri ? uri : ""}, f->clicked_since_left_}) : std::nullopt;
  if (!notice) {
    webkit_web_view_evaluate_javascript(f->view_, kTakeOut, -1, platform::page_call::kHostWorld,
                                        nullptr, nullptr, nullptr, nullptr);
    return TRUE;
  }
  f->in_fullscreen_ = true;
  f->toplevel_.mark_page_fullscreen();
  f->notice_.show(*notice);
  // WebKit goes on to make the window full screen.
  return FALSE;
}

// Also when the window leaves the full screen by F11 or the window manager: WebKit follows it.
gboolean PageFullscreen::on_leave(WebKitWebView*, gpointer self) {
  static_cast<PageFullscreen*>(self)->ended();
  return FALSE;
}

gboolean PageFullscreen::on_button_press(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<PageFullscreen*>(self)->clicked_since_left_ = true;
  return FALSE;  // the page's click all the same
}

}  // namespace orvan::gtk
