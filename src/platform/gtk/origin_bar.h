// A bar above a window's page that names where the page comes from, with a lock when its
// connection is secure. Hidden until asked for.
#pragma once

#include <gtk/gtk.h>

#include "platform/windows.h"

namespace orvan::gtk {

class OriginBar {
 public:
  OriginBar();
  OriginBar(const OriginBar&) = delete;
  OriginBar& operator=(const OriginBar&) = delete;

  // Owned by the container it is put into.
  GtkWidget* widget() const { return box_; }
  void show(const platform::OriginBar& bar);
  void hide();

 private:
  GtkWidget* box_;
  GtkWidget* icon_;
  GtkWidget* label_;
};

}  // namespace orvan::gtk
