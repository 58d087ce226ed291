// Connects WebKit's requests for the private scheme to the portable serving rules.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/local_scheme.h"

namespace orvan::gtk {

// `scheme` must outlive the context's use of it.
void register_scheme_handler(WebKitWebContext* context, const platform::LocalScheme& scheme);

}  // namespace orvan::gtk
