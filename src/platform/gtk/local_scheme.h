// Serves the embedded page build under the shell's private scheme. Any page can
// make no-cors GETs to it, so it answers only the embedded files and does
// nothing else.
#pragma once

#include <webkit2/webkit2.h>

namespace orvan::gtk {

void register_local_scheme(WebKitWebContext* context);

}  // namespace orvan::gtk
