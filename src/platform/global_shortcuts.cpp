#include "platform/global_shortcuts.h"

namespace orvan::platform {

std::string to_string(const KeyCombination& combination) {
  std::string text;
  constexpr struct {
    Modifier bit;
    const char* name;
  } kNames[] = {{kControl, "Ctrl"}, {kShift, "Shift"}, {kAlt, "Alt"}, {kSuper, "Super"}};
  for (const auto& [bit, name] : kNames) {
    if (combination.modifiers & bit) {
      text += name;
      text += '+';
    }
  }
  return text + combination.key;
}

}  // namespace orvan::platform
