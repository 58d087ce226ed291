/*
 * Builds a hidden label box inside a revealer over the page, then fades it in and out. Showing it
 * sets the texts, reveals the box and starts a one-shot timer whose callback hides it again. The
 * timer's id is the state these steps share: it is 0 whenever no timer is pending, and the
 * destructor cancels a pending one because the callback holds a bare pointer to this object.
 */
#include "platform/gtk/fullscreen_notice.h"

#include <utility>

namespace orvan::gtk {
namespace {

constexpr const char* kStyle =
    "box.orvan-fullscreen-notice { background-color: #2b2d31; color: #ffffff;"
    " padding: 14px 22px; border-radius: 10px; }"
    " box.orvan-fullscreen-notice label.origin { font-weight: bold; font-size: 120%; }";

// A provider added to a style context styles that widget alone and not its children, so the
// constructor calls this for the box and for both labels.
void style(GtkWidget* widget, GtkCssProvider* css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

FullscreenNotice::FullscreenNotice(GtkOverlay* overlay) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "orvan-fullscreen-notice");
  GtkWidget* origin = gtk_label_new(nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(origin), "origin");
  gtk_label_set_ellipsize(GTK_LABEL(origin), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(origin), 60);
  GtkWidget* hint = gtk_label_new(nullptr);
  GObjectPtr<GtkCssProvider> css = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kStyle, -1, nullptr);
  for (GtkWidget* part : {box, origin, hint}) style(part, css.get());
  gtk_box_pack_start(GTK_BOX(box), origin, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 0);

  GtkWidget* revealer = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
  gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), 200);
  gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(revealer, GTK_ALIGN_START);
  gtk_widget_set_margin_top(revealer, 32);
  gtk_container_add(GTK_CONTAINER(revealer), box);
  gtk_overlay_add_overlay(overlay, revealer);
  gtk_overlay_set_overlay_pass_through(overlay, revealer, TRUE);
  gtk_widget_show_all(revealer);

  // The overlay owns the widgets too; these references keep the pointers valid if it is destroyed
  // first.
  revealer_ = retain(revealer);
  origin_ = retain(origin);
  hint_ = retain(hint);
}

FullscreenNotice::~FullscreenNotice() {
  stop_timer();
}

void FullscreenNotice::show(const platform::FullscreenNotice& notice) {
  gtk_label_set_text(GTK_LABEL(origin_.get()), notice.origin.c_str());
  gtk_label_set_text(GTK_LABEL(hint_.get()), notice.hint.c_str());
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), TRUE);
  // A second show() restarts the time: without this the first timer would hide the new notice
  // early.
  stop_timer();
  timer_ = g_timeout_add(static_cast<guint>(notice.shown_for.count()),
                         &FullscreenNotice::on_timeout, this);
}

void FullscreenNotice::hide() {
  stop_timer();
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), FALSE);
}

void FullscreenNotice::stop_timer() {
  if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
}

gboolean FullscreenNotice::on_timeout(gpointer self) {
  auto* notice = static_cast<FullscreenNotice*>(self);
  // Cleared before hide(), whose stop_timer() would otherwise remove the source that is running
  // now; the return value removes it.
  notice->timer_ = 0;
  notice->hide();
  return G_SOURCE_REMOVE;
}

}  // namespace orvan::gtk
