// The engine's proposed context menu turned into the one the host chose: the place clicked read
// from the proposal and the hit test, then the menu rebuilt from the host's sections.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/context_menu.h"

namespace orvan::gtk {

// The shell's own entries, each taking the address it acts on as a string parameter.
struct OwnMenuActions {
  GAction* open_link_in_browser;
  GAction* save_image;
};

// `page`: the address the view shows (may be null).
platform::MenuContext menu_context(WebKitContextMenu* proposed, WebKitHitTestResult* hit,
                                   const char* page);

// Replaces the proposal's items with the sections' entries that the place clicked has; answers
// their labels by section as shown (empty: nothing is left to show).
std::vector<std::vector<std::string>> rebuild_menu(
    WebKitContextMenu* menu, const std::vector<platform::MenuSection>& sections,
    const platform::MenuContext& context, const OwnMenuActions& actions);

}  // namespace orvan::gtk
