/*
 * Builds the Downloads object on the registries' notices and passes its ownership to the caller;
 * it registers no commands here.
 */
#include "downloads/feature.h"

#include <memory>
#include <utility>

namespace orvan::downloads {

host::Installed<Downloads> install(host::Registries& registries, platform::Platform& platform,
                                   ServicePage service_page, const Log& log) {
  return std::make_unique<Downloads>(platform, registries.notices, std::move(service_page), log);
}

}  // namespace orvan::downloads
