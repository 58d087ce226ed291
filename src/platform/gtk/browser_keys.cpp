/*
 * Offers key presses and Ctrl+wheel steps to the owner's deliver_key and tells GTK by the return
 * value whether the event stops here: TRUE keeps it from the page. Presses and releases are paired
 * through page_presses_: a press left to the page is noted, and while the page has the focus only
 * a noted key's release is let through.
 */
#include "platform/gtk/browser_keys.h"

#include <utility>

#include "platform/gtk/gtk_platform.h"

namespace orvan::gtk {

BrowserKeys::BrowserKeys(GtkPlatform& owner, std::string label, GtkWidget* window,
                         WebKitWebView* view)
    : owner_(owner), label_(std::move(label)), window_(window), view_(view) {
  // Before the default handler, which hands the key to the focused widget (the page).
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&BrowserKeys::on_key_press), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(&BrowserKeys::on_key_release), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(&BrowserKeys::on_scroll), this);
}

// The widgets outlive this object and hold it as handler data, so the handlers must go first.
BrowserKeys::~BrowserKeys() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool BrowserKeys::page_has_keyboard() const {
  return gtk_window_get_focus(GTK_WINDOW(window_)) == GTK_WIDGET(view_);
}

bool BrowserKeys::report_key(std::string key, GdkModifierType state) {
  const char* uri = webkit_web_view_get_uri(view_);
  platform::PressedKey press{label_,
                             uri ? uri : "",
                             std::move(key),
                             (state & GDK_CONTROL_MASK) != 0,
                             (state & GDK_SHIFT_MASK) != 0,
                             (state & GDK_MOD1_MASK) != 0,
                             (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0};
  return owner_.deliver_key(press);
}

gboolean BrowserKeys::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* k = static_cast<BrowserKeys*>(self);
  // Letters by their small form: Shift is reported apart.
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  const bool taken = name && k->report_key(name, GdkModifierType(event->state));
  // Noted by hardware keycode, since the key's name can change between press and release: Shift+A,
  // with Shift let go first, is released as "a".
  if (!taken && k->page_has_keyboard()) k->page_presses_.insert(event->hardware_keycode);
  return taken;
}

gboolean BrowserKeys::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* k = static_cast<BrowserKeys*>(self);
  if (k->page_presses_.erase(event->hardware_keycode) > 0) return FALSE;
  // Stops a stray release only where the page would get it; with the focus elsewhere it goes on.
  return k->page_has_keyboard();
}

gboolean BrowserKeys::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* k = static_cast<BrowserKeys*>(self);
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  int steps = 0;  // up is positive
  if (event->direction == GDK_SCROLL_UP) {
    steps = 1;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    steps = -1;
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    // delta_y grows downwards, hence the minus. Three events of -0.4 add up to 1.2: the cast
    // yields one step up and 0.2 stays for the next event. It cuts towards zero, so scrolling down
    // leaves a negative rest.
    k->scroll_steps_ -= event->delta_y;
    steps = static_cast<int>(k->scroll_steps_);
    k->scroll_steps_ -= steps;
    if (steps == 0) return TRUE;  // a part of a step, not the page's either
  } else {
    return FALSE;
  }
  bool taken = false;
  for (int i = 0; i != steps; i += steps > 0 ? 1 : -1) {
    taken = k->report_key(steps > 0 ? "WheelUp" : "WheelDown", GdkModifierType(event->state));
  }
  return taken;
}

}  // namespace orvan::gtk
