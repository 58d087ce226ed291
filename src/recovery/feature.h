// Recovery as a feature: the rule for every window whose web process ended.
#pragma once

#include <chrono>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/windows.h"
#include "recovery/recovery.h"

namespace orvan::recovery {

// Logs each end and loads what the answered policy says.
host::Installed<RetryPolicy> install(host::Registries& registries, platform::WebWindows& windows,
                                     const Log& log, Limits limits = {},
                                     Clock clock = std::chrono::steady_clock::now);

}  // namespace orvan::recovery
