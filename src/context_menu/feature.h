// Spell checking and the pages' context menus as a feature: the dictionaries set (and logged)
// once at start, every menu chosen from the table in menu.h and logged as shown.
#pragma once

#include "context_menu/spelling.h"
#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"

namespace orvan::context_menu {

// Registers nothing; the menus stay chosen by this feature until it is dropped.
host::Installed<host::Feature> install(host::Registries& registries, platform::Platform& platform,
                                       const Log& log, const Environment& environment);

}  // namespace orvan::context_menu
