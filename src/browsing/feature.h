// The main window's browser behaviours as a feature: its keys and the zoom kept per origin.
#pragma once

#include <filesystem>
#include <optional>

#include "browsing/browsing.h"
#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::browsing {

// Takes the keys of the windows that ask for them, gives each page of the main window its
// origin's zoom from the zoom file in the roaming folder, and answers the pages' asks to print
// and to go full screen (`service_page` says which pages may).
host::Installed<Browsing> install(host::Registries& registries, platform::Platform& platform,
                                  const settings::Store& settings,
                                  const std::optional<std::filesystem::path>& roaming_dir,
                                  ServicePage service_page, const Log& log,
                                  Clock now = &std::chrono::steady_clock::now);

}  // namespace orvan::browsing
