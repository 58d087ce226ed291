// Process start: single instance, platform services, setup, the loop.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvan {

// Returns the process exit code.
// `artifact_kind`: what this executable was packaged as ("deb", "bundle" or empty).
int run(platform::Backend& backend, const std::string& cwd, const std::vector<std::string>& args,
        const std::string& artifact_kind = {});

}  // namespace orvan
