// Recovery as a feature: the rule for every window whose web process ended.
#pragma once

#include <chrono>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/network.h"
#include "platform/windows.h"
#include "recovery/recovery.h"

namespace orvan::recovery {

// Logs each end and loads what the answered policy says. A web page that cannot be loaded is
// logged and stands the error page in its place, which goes back to it once it answers; the
// desktop's word that the network works again reaches the window's page as the event
// "network-back", and the page's return is logged.
host::Installed<RetryPolicy> install(host::Registries& registries, platform::WebWindows& windows,
                                     platform::NetworkWatch& network, const Log& log,
                                     Limits limits = {},
                                     Clock clock = std::chrono::steady_clock::now);

}  // namespace orvan::recovery
