// Permission requests of pages (microphone, camera, location, notifications, …) and the
// notifications pages show through the web Notification API. The backend reports each
// request; the host answers it, at once or after asking the user.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvan::platform {

enum class PermissionKind {
  Microphone,
  Camera,
  DisplayCapture,  // screen sharing
  ClipboardRead,
  Geolocation,
  Notifications,
  DeviceInfo,  // names and ids of the capture devices (enumerateDevices)
  PointerLock,
  MediaKeySystem,     // encrypted media
  WebsiteDataAccess,  // storage access from a third-party frame
  Other,
};

struct PermissionRequest {
  std::string label;  // the window whose page asks
  // The address of that window's top-level document. WebKit names no frame: a frame of another
  // origin reaches this only where the top document delegated the feature to it (Permissions
  // Policy, `allow=`), and then asks in the top document's name.
  std::string page_url;
  // One kind, or microphone and camera asked together.
  std::vector<PermissionKind> kinds;
  // Whether a frame whose origin is not that document's has been in the page since its main
  // frame committed: the request may be that frame's, for the kinds Permissions Policy does not
  // hold (reading the clipboard).
  bool foreign_frames = false;
};

// The answer to one request, from any thread: the first call counts, later ones do nothing,
// and an answer dropped without a call denies.
class PermissionAnswer {
 public:
  explicit PermissionAnswer(std::function<void(bool allow)> settle) : settle_(std::move(settle)) {}
  ~PermissionAnswer() { answer(false); }
  PermissionAnswer(const PermissionAnswer&) = delete;
  PermissionAnswer& operator=(const PermissionAnswer&) = delete;

  void allow() { answer(true); }
  void deny() { answer(false); }

 private:
  void answer(bool allow) {
    std::function<void(bool)> settle;
    {
      std::lock_guard lock(mutex_);
      settle = std::exchange(settle_, {});
    }
    if (settle) settle(allow);
  }

  std::mutex mutex_;
  std::function<void(bool)> settle_;
};

using PermissionHandler =
    std::function<void(const PermissionRequest&, std::shared_ptr<PermissionAnswer>)>;

// A notification a page shows with the web Notification API (after its permission was given).
struct PageNotification {
  std::string label;
  std::string page_url;  // the window's top-level document
  std::string title;
  std::string body;
};

using PageNotificationHandler = std::function<void(const PageNotification&)>;

class PermissionRequests {
 public:
  virtual ~PermissionRequests() = default;
  // Both are called on the UI thread. Without a permission handler every request is denied;
  // without a notification handler page notifications are dropped.
  virtual void set_permission_handler(PermissionHandler handler) = 0;
  virtual void set_page_notification_handler(PageNotificationHandler handler) = 0;
};

}  // namespace orvan::platform
