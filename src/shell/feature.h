// Commands about the shell itself: its version, and the log lines pages write.
#pragma once

#include "core/log.h"
#include "host/registries.h"

namespace orvan::shell {

void install(host::Registries& registries, const Log& log);

}  // namespace orvan::shell
