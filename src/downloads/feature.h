// Downloads as a feature: the platform's downloads decided, followed and announced.
#pragma once

#include "core/log.h"
#include "downloads/downloads.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"

namespace orvan::downloads {

host::Installed<Downloads> install(host::Registries& registries, platform::Platform& platform,
                                   ServicePage service_page, const Log& log);

}  // namespace orvan::downloads
