// One instance per user: a lock file (flock) and a Unix-domain socket in the
// user's runtime folder. A later copy hands its working folder and arguments to
// the running instance over the socket and ends.
#pragma once

#include <memory>

#include "platform/single_instance.h"

namespace orvan::gtk {

// nullptr when the running instance took the message.
std::unique_ptr<platform::InstanceGuard> claim_single_instance(
    const platform::SingleInstanceOptions& options);

}  // namespace orvan::gtk
