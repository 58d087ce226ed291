// Notices whose click or buttons lead somewhere. Every feature shows its own through this one
// router, which hands the desktop's reports of actions back to the feature that showed the
// notice. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/notifications.h"

namespace orvan::host {

class Notices {
 public:
  using Action = std::function<void(const std::string& action)>;

  // Takes over the service's action reports; until then notices are not shown.
  void attach(platform::NotificationService& service);
  // Shows `notice` (or updates the one it replaces); `on_action` gets its click ("default") and
  // button keys; `shown` the id, 0 when the desktop showed nothing.
  void show(platform::Notice notice, Action on_action, platform::NoticeShown shown = {});
  void close(std::uint32_t id);
  void dispatch(std::uint32_t id, const std::string& action) const;

 private:
  platform::NotificationService* service_ = nullptr;
  std::map<std::uint32_t, Action> actions_;
  // The oldest first: a long session's notices are forgotten past a bound.
  std::deque<std::uint32_t> order_;
};

}  // namespace orvan::host
