// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts): one
// session under a stable token, so that the desktop keeps the user's keys across starts, with
// the offered shortcuts bound to it and their activations reported. Lives on the UI thread.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/desktop_shortcuts.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/portal.h"

namespace orvan::gtk {

class PortalShortcuts {
 public:
  PortalShortcuts();
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  void set_events(platform::DesktopShortcutEvents events) { events_ = std::move(events); }
  void bind(std::vector<platform::ShortcutOffer> offers,
            std::function<void(Result<platform::BoundShortcuts>)> done);

  // Called from GLib's callbacks.
  void portal_appeared(const char* owner);
  void portal_vanished();
  void request_sent(Result<VariantPtr> reply);
  void session_closed();
  void request_answered(guint32 response, GVariant* results);
  void portal_signal(const char* sender, const char* signal, GVariant* parameters);

 private:
  using Answer = std::function<void(Result<VariantPtr>)>;
  // A portal method whose answer is a request object's Response signal; `params` makes the
  // call's arguments with the handle token among its options.
  void call_with_request(const char* method,
                         const std::function<GVariant*(const std::string& token)>& params,
                         Answer answer);
  void start_flight();
  void create_session();
  void bind_shortcuts();
  void list_shortcuts();
  // A Response's shortcuts and their keys, or its failure: the flight's end.
  void keys_answered(Result<VariantPtr> results);
  void flight_done(Result<platform::BoundShortcuts> outcome);

  platform::DesktopShortcutEvents events_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint watch_ = 0;
  std::string owner_;  // the portal's unique name while it runs
  bool appeared_once_ = false;
  std::unique_ptr<portal::SignalSubscription> activated_;
  std::unique_ptr<portal::SignalSubscription> changed_;
  std::string session_;  // the session's object path once created

  std::vector<platform::ShortcutOffer> offers_;  // the latest offer; empty before the first
  std::vector<std::function<void(Result<platform::BoundShortcuts>)>> waiting_;
  bool in_flight_ = false;
  bool again_ = false;  // a newer offer came while one was in flight

  std::string request_path_;
  std::unique_ptr<portal::SignalSubscription> response_;
  Answer answer_;
};

}  // namespace orvan::gtk
