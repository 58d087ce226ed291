#include "platform/gtk/network_watch.h"

#include <utility>

namespace orvan::gtk {

NetworkWatch::NetworkWatch(platform::NetworkBackHandler handler)
    : handler_(std::move(handler)),
      monitor_(g_network_monitor_get_default()),
      available_(g_network_monitor_get_network_available(monitor_)),
      cancellable_(adopt(g_cancellable_new())) {
  g_signal_connect(monitor_, "network-changed", G_CALLBACK(&NetworkWatch::on_network_changed),
                   this);
  // Asked without waiting: a machine without a system bus answers with an error, later.
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), &NetworkWatch::on_system_bus, this);
}

NetworkWatch::~NetworkWatch() {
  g_cancellable_cancel(cancellable_.get());
  g_signal_handlers_disconnect_by_data(monitor_, this);
  if (sleep_subscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(system_bus_.get(), sleep_subscription_);
  }
}

void NetworkWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* w = static_cast<NetworkWatch*>(self);
  const bool was = std::exchange(w->available_, available != FALSE);
  // The monitor reports every change of routes; only a way out after none counts.
  if (available && !was && w->handler_) w->handler_(platform::NetworkBack::Connected);
}

void NetworkWatch::on_system_bus(GObject*, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_finish(result, error.out()));
  if (!bus || error.cancelled()) return;
  auto* w = static_cast<NetworkWatch*>(self);
  w->system_bus_ = std::move(bus);
  // The well-known name as sender: the bus daemon lets only its owner, logind, send as it.
  w->sleep_subscription_ = g_dbus_connection_signal_subscribe(
      w->system_bus_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager",
      "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &NetworkWatch::on_sleep, w, nullptr);
}

void NetworkWatch::on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean going = TRUE;
  g_variant_get(parameters, "(b)", &going);
  auto* w = static_cast<NetworkWatch*>(self);
  if (!going && w->handler_) w->handler_(platform::NetworkBack::Resumed);
}

}  // namespace orvan::gtk
