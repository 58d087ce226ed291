// Native desktop notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvan::platform {

// A notification that may be clicked, carry buttons, show progress and be replaced in place.
struct Notice {
  std::string title;
  std::string body;
  // Percent, drawn as a bar by the servers that draw one.
  std::optional<int> progress;
  // The click on the notification itself is reported as the action "default".
  bool clickable = false;
  struct Button {
    std::string key;
    std::string label;
  };
  std::vector<Button> buttons;
  // An earlier notice shown by this process, updated instead of a new one added.
  std::uint32_t replaces = 0;
  // Kept in the desktop's list until the user dismisses it (else it goes after a while).
  bool resident = false;
};

// The server's id of a notice shown, 0 when none was.
using NoticeShown = std::function<void(std::uint32_t id)>;
// A click on a notice (action "default") or one of its buttons (its key).
using NoticeActionHandler = std::function<void(std::uint32_t id, const std::string& action)>;

class NotificationService {
 public:
  virtual ~NotificationService() = default;

  // Granted while a notification service is there (running or startable).
  virtual bool notifications_permitted() = 0;
  // Sends without waiting for the desktop to show it.
  virtual Result<> notify(const std::string& title, const std::string& body) = 0;
  // Called on the UI thread, `shown` there too once the desktop answered.
  virtual void show_notice(Notice notice, NoticeShown shown) = 0;
  virtual void close_notice(std::uint32_t id) = 0;
  // Reports actions on the UI thread, only for notices this process showed.
  virtual void set_notice_action_handler(NoticeActionHandler handler) = 0;
};

}  // namespace orvan::platform
