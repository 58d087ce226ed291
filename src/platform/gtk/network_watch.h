// When the network may work again: the desktop's network monitor reporting a connection after
// none, and logind reporting that the machine woke from sleep (on the system bus, where there
// is one; its signals count only from logind's own name).
#pragma once

#include <gio/gio.h>

#include "platform/gtk/handle.h"
#include "platform/network.h"

namespace orvan::gtk {

class NetworkWatch {
 public:
  explicit NetworkWatch(platform::NetworkBackHandler handler);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static void on_system_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_sleep(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar*, GVariant* parameters, gpointer self);

  platform::NetworkBackHandler handler_;
  GNetworkMonitor* monitor_;  // GIO's own, never freed
  bool available_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> system_bus_;
  guint sleep_subscription_ = 0;
};

}  // namespace orvan::gtk
