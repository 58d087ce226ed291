// Native desktop notifications.
#pragma once

#include <string>

#include "base/result.h"

namespace orvan::platform {

class NotificationService {
 public:
  virtual ~NotificationService() = default;

  // Granted while a notification service is there (running or startable).
  virtual bool notifications_permitted() = 0;
  // Sends without waiting for the desktop to show it.
  virtual Result<> notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace orvan::platform
