// The access rules' test that features ask before they act for a page: whether the window's page
// carries the service's grant (access::Access::service_page). Features take it as a function so
// that they can be tested without the machine's sockets.
#pragma once

#include <functional>
#include <string_view>

namespace orvan::host {

using ServicePage = std::function<bool(std::string_view label, std::string_view page_url)>;

}  // namespace orvan::host
