// The quick-ask palette as a feature: its commands, the tray's "quick" item and the rules for
// its window (a close request or losing the focus only hides it).
#pragma once

#include "host/registries.h"
#include "palette/palette.h"
#include "palette/pending_question.h"
#include "platform/windows.h"

namespace orvan::palette {

void install(host::Registries& registries, Palette& palette, platform::WebWindows& windows,
             PendingQuestion& pending);

}  // namespace orvan::palette
