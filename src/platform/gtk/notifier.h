// Native notifications over org.freedesktop.Notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <gio/gio.h>

#include "base/result.h"
#include "platform/gtk/handle.h"
#include "platform/notifications.h"

namespace orvan::gtk {

class Notifier {
 public:
  Notifier(std::string app_name, std::string desktop_entry,
           std::span<const unsigned char> icon_rgba, int icon_size);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Whether a notification service is on the session bus (running or activatable).
  bool available();
  // Sends without waiting for the server.
  Result<> notify(const std::string& title, const std::string& body);
  // `shown` runs once with the server's id, 0 when it was not shown.
  void show(const platform::Notice& notice, platform::NoticeShown shown);
  void close(std::uint32_t id);
  void set_action_handler(platform::NoticeActionHandler handler) {
    action_handler_ = std::move(handler);
  }

  // Called from GLib's callbacks.
  void shown(std::uint32_t id) { ours_.insert(id); }
  void server_signal(const char* sender, const char* signal, GVariant* parameters);

 private:
  // The session bus, connected on first use and kept: a message sent without waiting is
  // written by the connection later, and a connection that is dropped closes first.
  GDBusConnection* bus();
  static void on_owner_appeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                gpointer self);
  static void on_owner_vanished(GDBusConnection*, const gchar* name, gpointer self);
  // What the server can do, asked once per server; an error when it does not answer.
  Result<> read_capabilities(GDBusConnection* connection);
  GVariant* hints(std::optional<int> progress, bool resident) const;

  std::string app_name_;
  std::string desktop_entry_;
  std::span<const unsigned char> icon_rgba_;
  int icon_size_;
  GObjectPtr<GDBusConnection> bus_;
  guint watch_ = 0;
  std::string owner_;                // the server's unique name, as last seen
  std::optional<bool> body_markup_;  // asked once per server
  bool actions_ = false;
  GObjectPtr<GCancellable> cancellable_;
  guint signals_ = 0;             // the server's ActionInvoked and NotificationClosed
  std::set<std::uint32_t> ours_;  // notices shown through show() and not closed yet
  platform::NoticeActionHandler action_handler_;
};

}  // namespace orvan::gtk
