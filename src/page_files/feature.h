// Pictures pasted into and files dropped onto the service's pages as a feature: the service's
// pages in the main window receive them (platform/page_files.h), no other page does, and each
// paste or drop handed on is logged.
#pragma once

#include <functional>
#include <string_view>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"

namespace orvan::page_files {

// Whether a page carries the service's grant (access::Access::service_page).
using ServicePage = std::function<bool(std::string_view label, std::string_view page_url)>;

host::Installed<host::Feature> install(host::Registries& registries, platform::Platform& platform,
                                       ServicePage service_page, const Log& log);

}  // namespace orvan::page_files
