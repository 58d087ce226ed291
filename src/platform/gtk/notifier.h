// Native notifications over org.freedesktop.Notifications.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <gio/gio.h>

#include "base/result.h"
#include "platform/gtk/handle.h"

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

 private:
  // The session bus, connected on first use and kept: a message sent without waiting is
  // written by the connection later, and a connection that is dropped closes first.
  GDBusConnection* bus();
  static void on_owner_appeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                gpointer self);
  static void on_owner_vanished(GDBusConnection*, const gchar* name, gpointer self);

  std::string app_name_;
  std::string desktop_entry_;
  std::span<const unsigned char> icon_rgba_;
  int icon_size_;
  GObjectPtr<GDBusConnection> bus_;
  guint watch_ = 0;
  std::string owner_;                // the server's unique name, as last seen
  std::optional<bool> body_markup_;  // asked once per server
};

}  // namespace orvan::gtk
