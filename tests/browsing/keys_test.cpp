/*
 * Lists the key presses the browser takes for itself and those it leaves to the page or the
 * desktop. Each row builds a press with key and compares it with what action_for makes of it,
 * where nullopt means the press is not taken. Modifiers are part of the match, so a browser key
 * with an extra Ctrl, Alt or Super held is no longer the browser's.
 */
#include "browsing/keys.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace orvan::browsing {
namespace {

// A row without an action is a press that must be left alone; name only shows up when the row
// fails.
struct KeyCase {
  std::string_view name;
  platform::PressedKey press;
  std::optional<Action> action;
};

// The flags come in the order Ctrl, Shift, Alt, Super, so a key with false, false, true is held
// with Alt alone. Letters are named in lower case even with Shift held, as in the Ctrl+Shift+R
// row.
platform::PressedKey key(std::string_view name, bool ctrl = false, bool shift = false,
                         bool alt = false, bool super = false) {
  return {"main", "http://127.0.0.1:48160/", std::string(name), ctrl, shift, alt, super};
}

TEST(ActionFor, MapsTheBrowserKeys) {
  // Shift is accepted with Ctrl+plus, F5 and Ctrl+R, but turns Ctrl+minus, Ctrl+F, Ctrl+P and
  // Alt+Left into presses that are not taken. A change that ignores Shift for all keys breaks the
  // second group, and one that forbids it breaks the first.
  const KeyCase cases[] = {
      {"Ctrl+plus (with the Shift it needs)", key("plus", true, true), Action::ZoomIn},
      {"Ctrl+plus on a layout without Shift", key("plus", true), Action::ZoomIn},
      {"Ctrl+=", key("equal", true), Action::ZoomIn},
      {"Ctrl+keypad +", key("KP_Add", true), Action::ZoomIn},
      {"Ctrl+wheel up", key("WheelUp", true), Action::ZoomIn},
      {"Ctrl+minus", key("minus", true), Action::ZoomOut},
      {"Ctrl+keypad -", key("KP_Subtract", true), Action::ZoomOut},
      {"Ctrl+wheel down", key("WheelDown", true), Action::ZoomOut},
      {"Ctrl+0", key("0", true), Action::ZoomReset},
      {"Ctrl+keypad 0", key("KP_0", true), Action::ZoomReset},
      {"Ctrl+F", key("f", true), Action::Find},
      {"Ctrl+P", key("p", true), Action::Print},
      {"F11", key("F11"), Action::ToggleFullscreen},
      {"Alt+Left", key("Left", false, false, true), Action::Back},
      {"Alt+Right", key("Right", false, false, true), Action::Forward},
      {"F5", key("F5"), Action::Reload},
      {"Shift+F5", key("F5", false, true), Action::Reload},
      {"Ctrl+R", key("r", true), Action::Reload},
      {"Ctrl+Shift+R", key("r", true, true), Action::Reload},
      // The page's keys.
      {"plain plus", key("plus"), std::nullopt},
      {"wheel without Ctrl", key("WheelUp"), std::nullopt},
      {"Ctrl+Alt+plus", key("plus", true, false, true), std::nullopt},
      {"Ctrl+Shift+minus (underscore's key)", key("minus", true, true), std::nullopt},
      {"plain f", key("f"), std::nullopt},
      {"Ctrl+Shift+F", key("f", true, true), std::nullopt},
      {"Ctrl+Shift+P", key("p", true, true), std::nullopt},
      {"Ctrl+F11", key("F11", true), std::nullopt},
      {"plain Left", key("Left"), std::nullopt},
      {"Ctrl+Left (word left)", key("Left", true), std::nullopt},
      {"Alt+Shift+Left", key("Left", false, true, true), std::nullopt},
      // Ctrl+Alt with an arrow moves between workspaces on many desktops.
      {"Ctrl+Alt+Left", key("Left", true, false, true), std::nullopt},
      {"Ctrl+Alt+Right", key("Right", true, false, true), std::nullopt},
      {"Super+Alt+Left", key("Left", false, false, true, true), std::nullopt},
      {"Ctrl+F5", key("F5", true), std::nullopt},
      {"plain r", key("r"), std::nullopt},
      {"Super+F11: the desktop's", key("F11", false, false, false, true), std::nullopt},
      {"Super+Ctrl+plus: the desktop's", key("plus", true, false, false, true), std::nullopt},
      {"Escape", key("Escape"), std::nullopt},
      {"Ctrl+A", key("a", true), std::nullopt},
  };
  for (const auto& c : cases) {
    // Comparing the optionals covers both mistakes: a browser key that is missed and a page key
    // that is taken.
    EXPECT_EQ(action_for(c.press), c.action) << c.name;
  }
}

}  // namespace
}  // namespace orvan::browsing
