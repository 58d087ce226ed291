// One instance per user: a lock file (flock) and a Unix-domain socket in the
// user's runtime folder. A later copy hands its working folder and arguments to
// the running instance over the socket and ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace orvan::gtk {

std::unique_ptr<platform::InstanceGuard> claim_single_instance(std::string_view identifier,
                                                               const std::string& message);

}  // namespace orvan::gtk
