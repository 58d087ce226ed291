// Native notifications over org.freedesktop.Notifications.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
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
  // A server that did not answer gets no notices for `retry_after`, then it is asked again: a
  // desktop busy at login recovers, a stuck one costs one call in a while.
  Notifier(std::string app_name, std::string desktop_entry,
           std::span<const unsigned char> icon_rgba, int icon_size,
           std::chrono::milliseconds retry_after = std::chrono::seconds(30));
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Whether a notification service is on the session bus (running or activatable) and has not
  // stopped answering.
  bool available();
  // Sends without waiting for the server.
  Result<> notify(const std::string& title, const std::string& body);
  // `shown` runs once with the server's id, 0 when it was not shown. Never waits: a notice
  // waits for the server's capabilities in a queue.
  void show(const platform::Notice& notice, platform::NoticeShown shown);
  void close(std::uint32_t id);
  void set_action_handler(platform::NoticeActionHandler handler) {
    action_handler_ = std::move(handler);
  }

  // Called from GLib's callbacks.
  void shown(std::uint32_t id) { ours_.insert(id); }
  void server_signal(const char* sender, const char* signal, GVariant* parameters);
  // The answer to GetCapabilities asked of the server of `generation`; none when it failed.
  void capabilities_read(std::uint64_t generation, GVariant* reply);

 private:
  // The session bus, connected when the notifier is made and kept: a message sent without waiting
  // is written by the connection later, and a connection that is dropped closes first.
  GDBusConnection* bus();
  static void on_owner_appeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                gpointer self);
  static void on_owner_vanished(GDBusConnection*, const gchar* name, gpointer self);
  static void on_activatable(GObject* bus, GAsyncResult* result, gpointer self);
  // Whether the bus could start a server, asked of the bus without waiting.
  void ask_activatable();
  // Another server holds the name now, or none does: what the last one could do is unknown.
  void owner_changed(std::string owner);
  // What the server can do, asked once per server without waiting for it.
  void ask_capabilities();
  // A server that did not answer is not asked again for a while.
  bool given_up();
  void send(const platform::Notice& notice, platform::NoticeShown shown);
  GVariant* hints(std::optional<int> progress, bool resident) const;

  enum class Capabilities { Unknown, Asking, Known, Failed };
  struct Waiting {
    platform::Notice notice;
    platform::NoticeShown shown;
  };

  std::string app_name_;
  std::string desktop_entry_;
  std::span<const unsigned char> icon_rgba_;
  int icon_size_;
  std::chrono::milliseconds retry_after_;
  GObjectPtr<GDBusConnection> bus_;
  guint watch_ = 0;
  bool watched_ = false;             // the watch has reported the name's owner, or none
  std::optional<bool> activatable_;  // none until the bus answered
  std::string owner_;                // the server's unique name, as last seen
  std::uint64_t generation_ = 0;     // counts the owner's changes; an answer of an earlier is late
  Capabilities capabilities_ = Capabilities::Unknown;
  std::int64_t failed_at_ = 0;  // monotonic µs
  bool body_markup_ = false;
  bool actions_ = false;
  std::deque<Waiting> waiting_;  // notices shown while the capabilities are asked
  GObjectPtr<GCancellable> cancellable_;
  guint signals_ = 0;             // the server's ActionInvoked and NotificationClosed
  std::set<std::uint32_t> ours_;  // notices shown through show() and not closed yet
  platform::NoticeActionHandler action_handler_;
};

}  // namespace orvan::gtk
