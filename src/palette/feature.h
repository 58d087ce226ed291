// The quick-ask palette as a feature: its commands, the tray's "quick" item and the rules for
// its window (a close request or losing the focus only hides it).
#pragma once

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "palette/palette.h"
#include "palette/pending_question.h"
#include "platform/windows.h"

namespace orvan::palette {

// The palette's window is made on first use.
host::Installed<Palette> install(host::Registries& registries, platform::WebWindows& windows,
                                 const Log& log, PendingQuestion& pending,
                                 main_window::MainWindow& main);

}  // namespace orvan::palette
