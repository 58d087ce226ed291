// Accelerator texts: the settings' way of writing a key combination, such as
// "CmdOrCtrl+Shift+Space". The syntax is described in the README ("Global shortcuts").
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/global_shortcuts.h"

namespace orvan::shortcuts {

// The combination the text names, or a Turkish message that says what is wrong with it.
// Accepts any bytes.
Result<platform::KeyCombination> parse_accelerator(std::string_view text);

// The combination in GNOME's accelerator syntax ("<Control><Shift>space"): the modifiers in a
// fixed order, then the key's keysym name. Refuses a key without a keysym name and modifier
// bits outside the four known ones, which GNOME's syntax has no word for.
Result<std::string> gnome_accelerator(const platform::KeyCombination& combination);

}  // namespace orvan::shortcuts
