#include "downloads/feature.h"

#include <memory>

namespace orvan::downloads {

host::Installed<Downloads> install(host::Registries& registries, platform::Platform& platform,
                                   const Log& log) {
  return std::make_unique<Downloads>(platform, registries.notices, log);
}

}  // namespace orvan::downloads
