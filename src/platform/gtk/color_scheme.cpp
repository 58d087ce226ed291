#include "platform/gtk/color_scheme.h"

#include <gtk/gtk.h>

#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

void on_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
  static_cast<ColorScheme*>(self)->portal_appeared(owner);
}

void on_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<ColorScheme*>(self)->portal_vanished();
}

void on_read(GObject* bus, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // Cancelled: the watcher is gone. No such setting: the toolkit's own default stays.
  if (error.cancelled() || !reply) return;
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  static_cast<ColorScheme*>(self)->apply(value.get());
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  VariantPtr owned(value);
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    static_cast<ColorScheme*>(self)->apply(value);
  }
}

}  // namespace

ColorScheme::ColorScheme() : cancellable_(adopt(g_cancellable_new())) {
  bus_ = session_bus();
  if (!bus_) return;
  // Started by the bus where it is not running yet: the desktop runs it anyway.
  watch_ =
      g_bus_watch_name_on_connection(bus_.get(), portal::kName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                     &on_appeared, &on_vanished, this, nullptr);
}

ColorScheme::~ColorScheme() {
  g_cancellable_cancel(cancellable_.get());
  changed_.reset();
  if (watch_) g_bus_unwatch_name(watch_);
}

void ColorScheme::portal_appeared(const char* owner) {
  owner_ = owner;
  // Only the portal's own reports count: any program may emit a signal of its interface.
  changed_ = std::make_unique<portal::SignalSubscription>(
      bus_.get(), g_dbus_connection_signal_subscribe(
                      bus_.get(), owner_.c_str(), kSettings, "SettingChanged", portal::kPath,
                      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_changed, this, nullptr));
  // Read, the first version's method: ReadOne came later.
  g_dbus_connection_call(bus_.get(), owner_.c_str(), portal::kPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), &on_read, this);
}

void ColorScheme::portal_vanished() {
  owner_.clear();
  changed_.reset();
}

void ColorScheme::apply(GVariant* value) {
  // Some portals wrap the value in a variant once more.
  VariantPtr inner(g_variant_ref(value));
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    inner.reset(g_variant_get_variant(inner.get()));
  }
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return;
  // 1 prefers dark, 2 light; 0 (and anything unknown) has no preference, which leaves the
  // user's own GTK setting in force.
  const guint32 scheme = g_variant_get_uint32(inner.get());
  GtkSettings* settings = gtk_settings_get_default();
  // Read when first needed, not at start: the toolkit's settings load its theme.
  if (!gtk_default_dark_) {
    gboolean before = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &before, nullptr);
    gtk_default_dark_ = before;
  }
  const bool dark = scheme == 1 || (scheme != 2 && *gtk_default_dark_);
  g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
}

}  // namespace orvan::gtk
