/*
 * Shows an icon and a text line in a horizontal box that show() fills and reveals and hide()
 * conceals, leaving the three widgets in place for the next call.
 */
#include "platform/gtk/origin_bar.h"

namespace orvan::gtk {

OriginBar::OriginBar()
    : box_(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6)),
      icon_(gtk_image_new()),
      label_(gtk_label_new(nullptr)) {
  gtk_widget_set_name(box_, "origin-bar");
  gtk_container_set_border_width(GTK_CONTAINER(box_), 4);
  // A text too long for the bar loses its middle, so its beginning and its end stay readable.
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_selectable(GTK_LABEL(label_), FALSE);
  gtk_box_pack_start(GTK_BOX(box_), icon_, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(box_), label_, FALSE, FALSE, 0);
  gtk_widget_show(icon_);
  gtk_widget_show(label_);
  // A gtk_widget_show_all() on the window skips the box, which therefore stays hidden until
  // show(); the two children are shown one by one above for the same reason.
  gtk_widget_set_no_show_all(box_, TRUE);
}

void OriginBar::show(const platform::OriginBar& bar) {
  // Symbolic icons every GTK theme carries.
  gtk_image_set_from_icon_name(GTK_IMAGE(icon_),
                               bar.secure ? "channel-secure-symbolic" : "channel-insecure-symbolic",
                               GTK_ICON_SIZE_MENU);
  gtk_label_set_text(GTK_LABEL(label_), bar.text.c_str());
  gtk_widget_show(box_);
}

void OriginBar::hide() {
  gtk_widget_hide(box_);
}

}  // namespace orvan::gtk
