#include "platform/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include "platform/gtk/gpu_rendering.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/single_instance.h"

namespace orvan::gtk {

std::unique_ptr<platform::InstanceGuard> GtkBackend::claim_single_instance(
    const platform::SingleInstanceOptions& options) {
  return gtk::claim_single_instance(options);
}

std::string GtkBackend::activation_token() const {
  // Wayland launchers set the first, X11 ones the second.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* token = g_getenv(name); token && *token) return token;
  }
  return {};
}

Result<std::unique_ptr<platform::Platform>> GtkBackend::start(platform::StartOptions options) {
  g_set_prgname(options.program_name.c_str());
  g_set_application_name(options.display_name.c_str());
  const bool gpu = gpu_rendering_available();
  // Where GL runs on the CPU, WebKit's check for GPU buffers to share with the page's process
  // sets up GL in this process before the first page's process may start (about 0.1 s of
  // llvmpipe), for buffers it then cannot use. WebKit reads the variable once, so it is set
  // before anything starts; a value the user set stays.
  if (!gpu) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return error("cannot open the display");
  const auto& icon = options.icon;
  if (icon.rgba.size() == static_cast<std::size_t>(icon.size * icon.size * 4)) {
    BytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    GObjectPtr<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size, icon.size * 4));
    gtk_window_set_default_icon(pixbuf.get());
  }
  return std::unique_ptr<platform::Platform>(
      std::make_unique<GtkPlatform>(std::move(options), gpu));
}

}  // namespace orvan::gtk
