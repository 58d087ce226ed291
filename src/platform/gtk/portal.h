// What every call to the desktop portal shares: its names, the request objects whose Response
// signal carries the answer, and signal subscriptions that end with their owner.
#pragma once

#include <gio/gio.h>

#include <string>

namespace orvan::gtk::portal {

inline constexpr const char* kName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

class SignalSubscription {
 public:
  SignalSubscription(GDBusConnection* bus, guint id) : bus_(bus), id_(id) {}
  ~SignalSubscription() {
    if (id_) g_dbus_connection_signal_unsubscribe(bus_, id_);
  }
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;

 private:
  GDBusConnection* bus_;
  guint id_;
};

// A token for one call's request object, unique within this process.
std::string new_handle_token();

// The path of the request object the portal makes for our call with `token`: the caller's
// unique name without ':' and with '_' for '.', then the token. The same shape, under
// "session", names a session.
std::string predicted_path(GDBusConnection* bus, const char* kind, const std::string& token);

}  // namespace orvan::gtk::portal
