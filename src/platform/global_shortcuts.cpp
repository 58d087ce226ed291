/*
 * Writes a key combination as text in two forms: one keeps the key's name as given, the other uses
 * its keysym name. Both share a helper that puts the modifiers before the key in a fixed order,
 * whatever order they were set in. Only the second form can fail, and it then returns an empty
 * string.
 */
#include "platform/global_shortcuts.h"

#include <array>
#include <utility>

namespace orvan::platform {
namespace {

// The modifiers' names (for Control, Shift, Alt and Super, in that order of bits) that the
// combination holds, then the key, joined by "+".
std::string joined(const KeyCombination& combination, const std::array<const char*, 4>& names,
                   const std::string& key) {
  // Each position here pairs with the same position in `names`, so both callers must list their
  // names in this order.
  constexpr std::array<Modifier, 4> kBits{kControl, kShift, kAlt, kSuper};
  std::string text;
  for (std::size_t i = 0; i < kBits.size(); ++i) {
    if (combination.modifiers & kBits[i]) {
      text += names[i];
      text += '+';
    }
  }
  return text + key;
}

}  // namespace

std::string to_string(const KeyCombination& combination) {
  return joined(combination, {"Ctrl", "Shift", "Alt", "Super"}, combination.key);
}

std::string keysym_name(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kNames{{
      {"Space", "space"},
      {"Tab", "Tab"},
      {"Enter", "Return"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Plus", "plus"},
      {"-", "minus"},
      {"=", "equal"},
      {"[", "bracketleft"},
      {"]", "bracketright"},
      {";", "semicolon"},
      {"'", "apostrophe"},
      {",", "comma"},
      {".", "period"},
      {"/", "slash"},
      {"\\", "backslash"},
      {"`", "grave"},
  }};
  // The table goes first because "-" or "[" is also a single character, which the next branch
  // would turn down.
  for (const auto& [name, keysym] : kNames) {
    if (key == name) return std::string(keysym);
  }
  if (key.size() == 1) {
    // Letters by their lower-case keysym, the one the key's first level produces.
    if (key[0] >= 'A' && key[0] <= 'Z')
      return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
    if (key[0] >= '0' && key[0] <= '9') return std::string(key);
    return {};
  }
  // The length limit keeps the number at two digits at most, so it cannot overflow.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int number = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return {};
      number = number * 10 + (c - '0');
    }
    // "F12" gives 12 and passes; "F25" is out of range, and "F05" is refused for its leading zero
    // although it counts as 5.
    if (key[1] != '0' && number >= 1 && number <= 24) return std::string(key);
  }
  return {};
}

std::string shortcut_trigger(const KeyCombination& combination) {
  std::string key = keysym_name(combination.key);
  // Without this, Ctrl with an unknown key would come out as "CTRL+", a trigger without a key.
  if (key.empty()) return {};
  return joined(combination, {"CTRL", "SHIFT", "ALT", "LOGO"}, key);
}

}  // namespace orvan::platform
