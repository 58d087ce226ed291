/*
 * Asks the D-Bus daemon itself about names on the session bus, blocking the calling thread for up
 * to two seconds a question. The name queries go through one call helper that returns null on an
 * error, a timeout or a reply of another type, and the queries turn that null into false.
 */
#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

constexpr int kTimeoutMs = 2000;

VariantPtr call_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* type) {
  ErrorSlot error;
  return VariantPtr(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, error.out()));
}

}  // namespace

GObjectPtr<GDBusConnection> session_bus() {
  ErrorSlot error;
  return adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
  auto reply = call_bus(bus, "NameHasOwner", g_variant_new("(s)", name), "(b)");
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

bool name_activatable(GDBusConnection* bus, const char* name) {
  auto reply = call_bus(bus, "ListActivatableNames", nullptr, "(as)");
  return reply && strv_contains(reply.get(), name);
}

bool strv_contains(GVariant* as_tuple, const char* wanted) {
  VariantPtr list(g_variant_get_child_value(as_tuple, 0));
  gsize count = 0;
  // The array is newly allocated but its strings belong to `list`, so `g_free` releases just the
  // array and `list` has to outlive the loop.
  const gchar** strv = g_variant_get_strv(list.get(), &count);
  bool found = false;
  for (gsize i = 0; i < count; ++i) found = found || g_strcmp0(strv[i], wanted) == 0;
  g_free(strv);
  return found;
}

}  // namespace orvan::gtk
