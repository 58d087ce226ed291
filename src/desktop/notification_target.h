// Where a click on one of the service's notifications leads.
#pragma once

#include <string>
#include <string_view>

namespace orvan::desktop {

// The main window's path for a notification about `session` (its chat) or, naming none, about
// `project` (the fleet's work in Studio); empty: the page stays as it is.
std::string click_path(std::string_view session, std::string_view project);

}  // namespace orvan::desktop
