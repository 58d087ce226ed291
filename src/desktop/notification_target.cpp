/*
 * Picks the page a notification click opens; a session wins over a project.
 */
#include "desktop/notification_target.h"

namespace orvan::desktop {

std::string click_path(std::string_view session, std::string_view project) {
  if (!session.empty()) return "/#session=" + std::string(session);
  if (!project.empty()) return "/studio";
  return {};
}

}  // namespace orvan::desktop
