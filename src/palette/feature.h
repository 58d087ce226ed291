// The quick-ask palette: a window created once and from then on only hidden, and the
// question that waits for it.
#pragma once

#include "host/registries.h"
#include "palette/pending_question.h"
#include "platform/windows.h"

namespace orvan::palette {

void install(host::Registries& registries, platform::WebWindows& windows, PendingQuestion& pending);

}  // namespace orvan::palette
