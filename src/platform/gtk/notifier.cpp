#include "platform/gtk/notifier.h"

#include <gio/gio.h>

#include "platform/gtk/handle.h"
#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 2000;

// Servers that understand body markup would otherwise take "<" and "&" in a
// service's text for markup.
std::string escape_markup(const std::string& text) {
  GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
  return escaped.get();
}

std::string valid_utf8(const std::string& text) {
  GCharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  return valid.get();
}

}  // namespace

Notifier::Notifier(std::string app_name, std::string desktop_entry,
                   std::span<const unsigned char> icon_rgba, int icon_size)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      icon_rgba_(icon_rgba),
      icon_size_(icon_size) {}

Notifier::~Notifier() {
  if (watch_) g_bus_unwatch_name(watch_);
}

GDBusConnection* Notifier::bus() {
  if (bus_) return bus_.get();
  bus_ = session_bus();
  if (!bus_) return nullptr;
  // Another server may take the name over, with other capabilities.
  watch_ = g_bus_watch_name_on_connection(bus_.get(), kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          &Notifier::on_owner_appeared,
                                          &Notifier::on_owner_vanished, this, nullptr);
  return bus_.get();
}

void Notifier::on_owner_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                 gpointer self) {
  auto* notifier = static_cast<Notifier*>(self);
  if (notifier->owner_ == owner) return;
  notifier->owner_ = owner;
  notifier->body_markup_.reset();
}

void Notifier::on_owner_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* notifier = static_cast<Notifier*>(self);
  notifier->owner_.clear();
  notifier->body_markup_.reset();
}

bool Notifier::available() {
  GDBusConnection* connection = bus();
  return connection &&
         (name_has_owner(connection, kService) || name_activatable(connection, kService));
}

Result<> Notifier::notify(const std::string& title, const std::string& body) {
  GDBusConnection* connection = bus();
  if (!connection) return error("no session bus");
  if (!body_markup_) {
    ErrorSlot failure;
    VariantPtr caps(g_dbus_connection_call_sync(
        connection, kService, kPath, kService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, failure.out()));
    if (!caps) return error(failure.message("notification service not available"));
    body_markup_ = strv_contains(caps.get(), "body-markup");
  }

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon_rgba_.data(), icon_rgba_.size(), 1);
  g_variant_builder_add(
      &hints, "{sv}", "image-data",
      g_variant_new("(iiibii@ay)", icon_size_, icon_size_, icon_size_ * 4, TRUE, 8, 4, pixels));
  const std::string shown_title = valid_utf8(title);
  const std::string valid_body = valid_utf8(body);
  const std::string shown_body = *body_markup_ ? escape_markup(valid_body) : valid_body;
  const gchar* no_actions[] = {nullptr};
  g_dbus_connection_call(
      connection, kService, kPath, kService, "Notify",
      g_variant_new("(susss^as@a{sv}i)", app_name_.c_str(), 0u, "", shown_title.c_str(),
                    shown_body.c_str(), no_actions, g_variant_builder_end(&hints), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  return {};
}

}  // namespace orvan::gtk
