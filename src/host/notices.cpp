/*
 * Leads a desktop notice's action back to the callback given when it was shown, through a map from
 * id to callback and a queue of the same ids.
 */
#include "host/notices.h"

#include <algorithm>

namespace orvan::host {
namespace {

// Far more than a desktop keeps on screen.
constexpr std::size_t kRemembered = 200;

}  // namespace

void Notices::attach(platform::NotificationService& service) {
  service_ = &service;
  // The handler keeps `this`, so the router must stay in place for as long as the service can call
  // it.
  service.set_notice_action_handler(
      [this](std::uint32_t id, const std::string& action) { dispatch(id, action); });
}

void Notices::show(platform::Notice notice, Action on_action, platform::NoticeShown shown) {
  if (!service_) {
    if (shown) shown(0);
    return;
  }
  service_->show_notice(std::move(notice), [this, on_action = std::move(on_action),
                                            shown = std::move(shown)](std::uint32_t id) {
    if (id != 0 && on_action) {
      // An id shown again gets the new callback but keeps its place, so the queue holds each id
      // once.
      if (actions_.insert_or_assign(id, on_action).second) order_.push_back(id);
      // The 201st id pushes out the oldest one, whose later actions dispatch() then ignores.
      while (order_.size() > kRemembered) {
        actions_.erase(order_.front());
        order_.pop_front();
      }
    }
    if (shown) shown(id);
  });
}

void Notices::close(std::uint32_t id) {
  if (!service_ || id == 0) return;
  service_->close_notice(id);
  // The id was in the map, so it is in the queue too and find() cannot return end().
  if (actions_.erase(id)) order_.erase(std::find(order_.begin(), order_.end(), id));
}

void Notices::dispatch(std::uint32_t id, const std::string& action) const {
  auto it = actions_.find(id);
  if (it == actions_.end()) return;
  // A copy: the action may show or close notices, which changes the map.
  Action act = it->second;
  act(action);
}

}  // namespace orvan::host
