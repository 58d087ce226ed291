#include "platform/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include "app/app_icon.h"
#include "app/config.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/single_instance.h"

namespace orvan::gtk {

std::unique_ptr<platform::InstanceGuard> GtkBackend::claim_single_instance(
    std::string_view identifier, const std::string& message) {
  return gtk::claim_single_instance(identifier, message);
}

std::unique_ptr<platform::Platform> GtkBackend::start(std::string& error) {
  g_set_prgname(std::string(config::kPackageName).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return nullptr;
  }
  auto icon = app_icon_rgba();
  GBytes* bytes = g_bytes_new_static(icon.data(), icon.size());
  GObjectPtr<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, kAppIconSize, kAppIconSize, kAppIconSize * 4));
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf.get());
  return std::make_unique<GtkPlatform>();
}

}  // namespace orvan::gtk
