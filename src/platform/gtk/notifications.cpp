/*
 * Sends desktop notifications over the session bus. available() asks the bus daemon whether the
 * service runs or could be started, without starting it. notify() learns once whether the server
 * reads body markup, then builds the hints and sends the message without waiting for a reply.
 */
#include "platform/gtk/notifications.h"

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace orvan::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 2000;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Gives an empty pointer when there is no bus; the error is freed and its text dropped.
GObjectPtr<GDBusConnection> session_bus() {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  return bus;
}

// GDBus checks the reply against `type`, so a reply of another shape also comes back as null and
// callers can unpack with the same format string. A floating `args` is consumed by the call.
VariantPtr call_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* type) {
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &raw));
  GErrorPtr error(raw);
  return reply;
}

// Servers that understand body markup would otherwise take "<" and "&" in a
// service's text for markup.
std::string escape_markup(const std::string& text) {
  GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
  return escaped.get();
}

}  // namespace

// The icon is kept as a span, not copied, so its pixels must outlive this object.
Notifier::Notifier(std::string app_name, std::string desktop_entry,
                   std::span<const unsigned char> icon_rgba, int icon_size)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      icon_rgba_(icon_rgba),
      icon_size_(icon_size) {}

bool Notifier::available() {
  auto bus = session_bus();
  if (!bus) return false;
  if (auto owned = call_bus(bus.get(), "NameHasOwner", g_variant_new("(s)", kService), "(b)")) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  auto names = call_bus(bus.get(), "ListActivatableNames", nullptr, "(as)");
  if (!names) return false;
  VariantPtr list(g_variant_get_child_value(names.get(), 0));
  gsize count = 0;
  // Only the array is newly allocated; the strings belong to `list`, hence the plain g_free and
  // the need to keep `list` alive through the loop.
  const gchar** strv = g_variant_get_strv(list.get(), &count);
  bool activatable = false;
  for (gsize i = 0; i < count; ++i) activatable = activatable || g_strcmp0(strv[i], kService) == 0;
  g_free(strv);
  return activatable;
}

std::optional<std::string> Notifier::notify(const std::string& title, const std::string& body) {
  auto bus = session_bus();
  if (!bus) return "no session bus";
  // A failed query returns before the value is stored, so the next call asks again.
  if (!body_markup_) {
    GError* raw = nullptr;
    VariantPtr caps(g_dbus_connection_call_sync(bus.get(), kService, kPath, kService,
                                                "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &raw));
    GErrorPtr error(raw);
    if (!caps) return error ? error->message : "notification service not available";
    bool markup = false;
    VariantPtr list(g_variant_get_child_value(caps.get(), 0));
    gsize count = 0;
    const gchar** strv = g_variant_get_strv(list.get(), &count);
    for (gsize i = 0; i < count; ++i) markup = markup || g_strcmp0(strv[i], "body-markup") == 0;
    g_free(strv);
    body_markup_ = markup;
  }

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon_rgba_.data(), icon_rgba_.size(), 1);
  // The row stride is four bytes per pixel: an icon of size 48 gives 192, and needs 48 * 192 =
  // 9216 bytes of data.
  g_variant_builder_add(
      &hints, "{sv}", "image-data",
      g_variant_new("(iiibii@ay)", icon_size_, icon_size_, icon_size_ * 4, TRUE, 8, 4, pixels));
  // D-Bus strings must be valid UTF-8. This comes before escaping, which expects valid text as
  // well.
  GCharPtr valid_title(g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size())));
  GCharPtr valid_body(g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size())));
  const std::string shown_body = *body_markup_ ? escape_markup(valid_body.get()) : valid_body.get();
  const gchar* no_actions[] = {nullptr};
  // With no callback the reply is discarded, so nullopt means that the message was handed to the
  // connection, not that a notice appeared.
  g_dbus_connection_call(
      bus.get(), kService, kPath, kService, "Notify",
      g_variant_new("(susss^as@a{sv}i)", app_name_.c_str(), 0u, "", valid_title.get(),
                    shown_body.c_str(), no_actions, g_variant_builder_end(&hints), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  return std::nullopt;
}

}  // namespace orvan::gtk
