// WebKit's permission requests as the platform reports them and the request waiting for its
// answer.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/frame_origins.h"
#include "platform/gtk/handle.h"
#include "platform/permissions.h"

namespace orvan::gtk {

// What `request` asks for, by its type (and, for capture, its devices).
std::vector<platform::PermissionKind> kinds_of(WebKitPermissionRequest* request);

// A request waiting for the host. WebKit needs an answer to every request: one that is
// destroyed unanswered (its window closed, the program ends) is denied.
class WaitingPermission {
 public:
  explicit WaitingPermission(WebKitPermissionRequest* request) : request_(retain(request)) {}
  ~WaitingPermission() { settle(false); }
  WaitingPermission(WaitingPermission&&) = default;
  WaitingPermission& operator=(WaitingPermission&&) = delete;

  void settle(bool allow);

 private:
  GObjectPtr<WebKitPermissionRequest> request_;
};

// The mock capture devices (a tone and a test picture) in place of the machine's own, where
// the environment asks for them (ORVAN_MOCK_CAPTURE_DEVICES=1): a machine without microphone
// or camera, as under Xvfb, then still asks for them.
void use_mock_capture_devices_if_asked(WebKitSettings* settings);

class GtkPlatform;
class PageChannel;

// A view's permission requests, each handed to the host under a number and answered once, and
// its pages' notifications, handed to the host to show. Each request tells whether a frame of
// another origin has been in the page, learnt from the frames' reports through `channel`.
class PagePermissions {
 public:
  PagePermissions(GtkPlatform& owner, std::string label, WebKitWebView* view, PageChannel& channel);
  ~PagePermissions();
  PagePermissions(const PagePermissions&) = delete;
  PagePermissions& operator=(const PagePermissions&) = delete;

  // Answers the request waiting under `id`, if it still waits. UI thread only.
  void settle(std::uint64_t id, bool allow);

 private:
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_frame_report(WebKitUserContentManager*, WebKitJavascriptResult* message,
                              gpointer self);

  GtkPlatform& owner_;
  std::string label_;
  WebKitWebView* view_;                // outlives this
  WebKitUserContentManager* content_;  // the channel's, which outlives this
  platform::frame_origins::FrameOrigins frames_;
  // Requests waiting for the host, by number; those still waiting when the window goes are
  // denied with it.
  std::unordered_map<std::uint64_t, WaitingPermission> waiting_;
};

}  // namespace orvan::gtk
