// Native notifications over org.freedesktop.Notifications.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace orvan::gtk {

class Notifier {
 public:
  Notifier(std::string app_name, std::string desktop_entry,
           std::span<const unsigned char> icon_rgba, int icon_size);

  // Whether a notification service is on the session bus (running or activatable).
  bool available();
  // Sends without waiting for the server.
  Result<> notify(const std::string& title, const std::string& body);

 private:
  std::string app_name_;
  std::string desktop_entry_;
  std::span<const unsigned char> icon_rgba_;
  int icon_size_;
  std::optional<bool> body_markup_;  // asked once per process
};

}  // namespace orvan::gtk
