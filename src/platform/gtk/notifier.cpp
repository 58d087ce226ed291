#include "platform/gtk/notifier.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/bus_signals.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 2000;
// Notices kept while the capabilities are asked; a page sending more is refused beyond.
constexpr std::size_t kMaxWaiting = 64;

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

// Carries one Notify call's context to its callback. The notifier pointer is not owned and may
// dangle after cancellation.
struct PendingNotice {
  Notifier* notifier;
  platform::NoticeShown shown;
};

// Owns the record from the first line, so it is freed on the cancelled path too, where `shown` is
// not run.
void on_notice_sent(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotice> pending(static_cast<PendingNotice*>(data));
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // Cancelled: the notifier is gone.
  if (error.cancelled()) return;
  // Stays 0 when the call failed, which is what `shown` receives for a notice that did not appear.
  guint32 id = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &id);
  // The id is recorded before the caller hears of it, so `shown` may already call close() with it.
  if (id != 0) pending->notifier->shown(id);
  if (pending->shown) pending->shown(id);
}

struct CapabilitiesAsked {
  Notifier* notifier;
  std::uint64_t generation;
};

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CapabilitiesAsked> asked(static_cast<CapabilitiesAsked*>(data));
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (error.cancelled()) return;
  if (!reply) g_warning("notification capabilities: %s", error.message("no answer").c_str());
  asked->notifier->capabilities_read(asked->generation, reply.get());
}

void on_server_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* signal, GVariant* parameters, gpointer self) {
  static_cast<Notifier*>(self)->server_signal(sender, signal, parameters);
}

}  // namespace

Notifier::Notifier(std::string app_name, std::string desktop_entry,
                   std::span<const unsigned char> icon_rgba, int icon_size,
                   std::chrono::milliseconds retry_after)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      icon_rgba_(icon_rgba),
      icon_size_(icon_size),
      retry_after_(retry_after),
      cancellable_(adopt(g_cancellable_new())) {
  // Connected at once, so that who holds the name is known before the first page asks.
  bus();
}

Notifier::~Notifier() {
  // Calls still in flight now finish as cancelled, which keeps on_notice_sent from using the
  // destroyed notifier.
  g_cancellable_cancel(cancellable_.get());
  // The subscription and the watch both hold a raw `this`, so they must end here, while bus_ is
  // still alive.
  if (signals_) g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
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
  ask_activatable();
  return bus_.get();
}

void Notifier::on_owner_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                 gpointer self) {
  auto* notifier = static_cast<Notifier*>(self);
  notifier->watched_ = true;
  notifier->owner_changed(owner);
}

void Notifier::on_owner_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* notifier = static_cast<Notifier*>(self);
  // A server that went may have been installed or removed: whether one can start is asked anew.
  if (notifier->watched_) notifier->ask_activatable();
  notifier->watched_ = true;
  notifier->owner_changed({});
}

void Notifier::ask_activatable() {
  g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &Notifier::on_activatable, this);
}

void Notifier::on_activatable(GObject* bus, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (error.cancelled()) return;
  static_cast<Notifier*>(self)->activatable_ = reply && strv_contains(reply.get(), kService);
}

void Notifier::owner_changed(std::string owner) {
  if (owner_ == owner) return;
  // Another server: the notices of the one before are gone with it.
  ours_.clear();
  owner_ = std::move(owner);
  ++generation_;
  capabilities_ = Capabilities::Unknown;
  if (signals_) g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
  signals_ = 0;
  if (!owner_.empty()) {
    // The bus delivers the server's own signals only; server_signal checks the sender again,
    // since any program may emit a signal of its interface.
    signals_ = g_dbus_connection_signal_subscribe(bus_.get(), owner_.c_str(), kService, nullptr,
                                                  kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  &on_server_signal, this, nullptr);
  }
  // Notices still waiting go to the new server (or start one), asked afresh.
  if (!waiting_.empty()) ask_capabilities();
}

bool Notifier::available() {
  if (!bus() || given_up()) return false;
  if (!owner_.empty()) return true;
  // Before the bus has answered, a notice is tried: at worst it is not shown.
  return !watched_ || activatable_.value_or(true);
}

bool Notifier::given_up() {
  if (capabilities_ != Capabilities::Failed) return false;
  const std::chrono::microseconds since(g_get_monotonic_time() - failed_at_);
  if (since < retry_after_) return true;
  capabilities_ = Capabilities::Unknown;
  return false;
}

void Notifier::ask_capabilities() {
  capabilities_ = Capabilities::Asking;
  // To the owner seen, so that the answer is that server's; without one, the bus may start it.
  const char* destination = owner_.empty() ? kService : owner_.c_str();
  auto asked = std::make_unique<CapabilitiesAsked>(CapabilitiesAsked{this, generation_});
  g_dbus_connection_call(bus_.get(), destination, kPath, kService, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                         cancellable_.get(), &on_capabilities, asked.release());
}

void Notifier::capabilities_read(std::uint64_t generation, GVariant* reply) {
  // Asked of a server that has gone since: the new one was asked on its arrival.
  if (generation != generation_) return;
  if (reply) {
    capabilities_ = Capabilities::Known;
    body_markup_ = strv_contains(reply, "body-markup");
    actions_ = strv_contains(reply, "actions");
  } else {
    capabilities_ = Capabilities::Failed;
    failed_at_ = g_get_monotonic_time();
  }
  auto waiting = std::exchange(waiting_, {});
  for (auto& notice : waiting) {
    if (capabilities_ == Capabilities::Known) {
      send(notice.notice, std::move(notice.shown));
    } else if (notice.shown) {
      notice.shown(0);
    }
  }
}

// Returns a floating reference, which the g_variant_new call in show() takes over.
GVariant* Notifier::hints(std::optional<int> progress, bool resident) const {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon_rgba_.data(), icon_rgba_.size(), 1);
  // Four bytes per pixel: size 32 gives a row stride of 128 and needs 32 * 128 = 4096 bytes.
  g_variant_builder_add(
      &hints, "{sv}", "image-data",
      g_variant_new("(iiibii@ay)", icon_size_, icon_size_, icon_size_ * 4, TRUE, 8, 4, pixels));
  if (progress) {
    // A progress of 130 is sent as 100, and -5 as 0.
    g_variant_builder_add(&hints, "{sv}", "value",
                          g_variant_new_int32(std::clamp(*progress, 0, 100)));
  }
  if (resident) g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&hints);
}

Result<> Notifier::notify(const std::string& title, const std::string& body) {
  if (!bus()) return error("no session bus");
  if (given_up()) return error("notification service not answering");
  show(platform::Notice{title, body}, {});
  return {};
}

void Notifier::show(const platform::Notice& notice, platform::NoticeShown shown) {
  if (!bus() || given_up() ||
      (capabilities_ != Capabilities::Known && waiting_.size() >= kMaxWaiting)) {
    if (shown) shown(0);
    return;
  }
  if (capabilities_ == Capabilities::Known) {
    send(notice, std::move(shown));
    return;
  }
  waiting_.push_back({notice, std::move(shown)});
  if (capabilities_ == Capabilities::Unknown) ask_capabilities();
}

void Notifier::send(const platform::Notice& notice, platform::NoticeShown shown) {
  const std::string shown_title = valid_utf8(notice.title);
  const std::string valid_body = valid_utf8(notice.body);
  const std::string shown_body = body_markup_ ? escape_markup(valid_body) : valid_body;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // A server without actions would show them as nothing, or refuse the notice.
  if (actions_) {
    if (notice.clickable) {
      g_variant_builder_add(&actions, "s", "default");
      g_variant_builder_add(&actions, "s", "Aç");
    }
    for (const auto& button : notice.buttons) {
      g_variant_builder_add(&actions, "s", button.key.c_str());
      const std::string label = valid_utf8(button.label);
      g_variant_builder_add(&actions, "s", label.c_str());
    }
  }
  // Taken back by the callback, which runs exactly once.
  auto pending = std::make_unique<PendingNotice>(PendingNotice{this, std::move(shown)});
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kService, "Notify",
      g_variant_new("(susss@as@a{sv}i)", app_name_.c_str(), notice.replaces, "",
                    shown_title.c_str(), shown_body.c_str(), g_variant_builder_end(&actions),
                    hints(notice.progress, notice.resident), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), &on_notice_sent,
      pending.release());
}

void Notifier::close(std::uint32_t id) {
  GDBusConnection* connection = bus();
  // Only ids in ours_ are closed, so an unknown or already closed id does nothing. Erasing first
  // also means that a late click on the notice is ignored.
  if (!connection || ours_.erase(id) == 0) return;
  g_dbus_connection_call(connection, kService, kPath, kService, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void Notifier::server_signal(const char* sender, const char* signal, GVariant* parameters) {
  const platform::BusSignal received{sender ? sender : "", signal ? signal : "",
                                     g_variant_get_type_string(parameters)};
  switch (platform::notice_signal(received, owner_)) {
    case platform::NoticeSignal::ActionInvoked: {
      guint32 id = 0;
      const char* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      // Another program's notices are not ours to act on.
      if (ours_.count(id) && action_handler_) action_handler_(id, action);
      return;
    }
    case platform::NoticeSignal::Closed: {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      ours_.erase(id);
      return;
    }
    case platform::NoticeSignal::Ignored:
      return;
  }
}

}  // namespace orvan::gtk
