// The desktop's light or dark preference (org.freedesktop.appearance color-scheme through the
// Settings portal), followed live: GTK's dark variant, and with it the pages'
// prefers-color-scheme, match the desktop. Lives on the UI thread.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/handle.h"
#include "platform/gtk/portal.h"

namespace orvan::gtk {

class ColorScheme {
 public:
  ColorScheme();
  ~ColorScheme();
  ColorScheme(const ColorScheme&) = delete;
  ColorScheme& operator=(const ColorScheme&) = delete;

  // Called from GLib's callbacks.
  void portal_appeared(const char* owner);
  void portal_vanished();
  void apply(GVariant* value);

 private:
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint watch_ = 0;
  std::string owner_;
  std::unique_ptr<portal::SignalSubscription> changed_;
  std::optional<bool> gtk_default_dark_;  // the GTK setting before the desktop's preference
};

}  // namespace orvan::gtk
