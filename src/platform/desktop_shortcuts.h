// Global shortcuts that the desktop binds on the application's behalf (the desktop portal of
// Wayland sessions): the application names its actions and proposes keys, the desktop decides
// which keys are in force, may let the user change them later, and reports the actions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/global_shortcuts.h"

namespace orvan::platform {

struct ShortcutOffer {
  std::string id;           // stable across starts: the desktop keeps the user's keys under it
  std::string description;  // shown in the desktop's own shortcut settings
  std::optional<KeyCombination> preferred;
};

struct BoundShortcut {
  std::string id;
  std::string keys;  // as the desktop describes the keys in force; empty: none assigned

  friend bool operator==(const BoundShortcut&, const BoundShortcut&) = default;
};

using BoundShortcuts = std::vector<BoundShortcut>;

struct DesktopShortcutEvents {
  std::function<void(const std::string& id)> activated;
  // The desktop's keys changed after binding (the user reassigned them there).
  std::function<void(const BoundShortcuts& bound)> changed;
};

class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;

  // Called on the UI thread.
  virtual void set_desktop_shortcut_events(DesktopShortcutEvents events) = 0;
  // Replaces every offer made before. `done` runs once on the UI thread, with the keys in
  // force or why the desktop binds none (no such service, a refusal); it may run late, as the
  // desktop may ask the user first.
  virtual void bind_desktop_shortcuts(std::vector<ShortcutOffer> offers,
                                      std::function<void(Result<BoundShortcuts>)> done) = 0;
};

}  // namespace orvan::platform
