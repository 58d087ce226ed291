// System-wide key combinations: the desktop tells the shell when one it registered is pressed
// or released, whichever program has the focus.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::platform {

// Modifier bits of a combination.
enum Modifier : unsigned {
  kControl = 1u << 0,
  kShift = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

// A set of modifiers and one key. `key` is a key name as the accelerator syntax spells it in
// its canonical form: "A"–"Z", "0"–"9", "F1"–"F24", "Space", "Tab", "Enter", "Escape",
// "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left",
// "Right", "Plus", or one of the characters - = [ ] ; ' , . / \ `.
struct KeyCombination {
  unsigned modifiers = 0;
  std::string key;

  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// "Ctrl+Shift+E": the modifiers in a fixed order, then the key.
std::string to_string(const KeyCombination& combination);

// The key's keysym name as X and xkbcommon spell it ("e", "space", "Return", "bracketleft");
// empty for a name outside the canonical set.
std::string keysym_name(std::string_view key);

// The combination in the desktops' shared trigger syntax ("CTRL+SHIFT+e"); empty when the key
// has no keysym name.
std::string shortcut_trigger(const KeyCombination& combination);

enum class KeyState { Pressed, Released };

using ShortcutHandler = std::function<void(const KeyCombination&, KeyState)>;
using KeyboardChangeHandler = std::function<void()>;

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;

  // Whether this desktop session can grab keys at all; the error says why not.
  virtual Result<> shortcuts_supported() = 0;
  // Called on the UI thread for every press and release of a registered combination.
  virtual void set_shortcut_handler(ShortcutHandler handler) = 0;
  // Releases every combination this process registered.
  virtual void unregister_all_shortcuts() = 0;
  // Carried out on the UI thread; from another thread the caller waits for the answer.
  // Fails when another program holds the combination or no key of the keyboard makes it.
  virtual Result<> register_shortcut(const KeyCombination& combination) = 0;
  // Called on the UI thread once the keyboard's layout has changed (one call for the burst of
  // reports a desktop sends for one change): the registered combinations stay on the keys they
  // were on, and registering them again places them where their keys are now.
  virtual void set_keyboard_change_handler(KeyboardChangeHandler handler) = 0;
};

}  // namespace orvan::platform
