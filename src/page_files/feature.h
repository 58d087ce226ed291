// Pictures pasted into and files dropped onto the service's pages as a feature: the service's
// pages in the main window receive them (platform/page_files.h), no other page does, and each
// paste or drop handed on is logged.
#pragma once

#include <functional>
#include <string_view>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "host/service_page.h"
#include "platform/platform.h"

namespace orvan::page_files {

using host::ServicePage;

host::Installed<host::Feature> install(host::Registries& registries, platform::Platform& platform,
                                       ServicePage service_page, const Log& log);

}  // namespace orvan::page_files
