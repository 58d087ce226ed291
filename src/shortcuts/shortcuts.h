// Global shortcuts: the three settings' key combinations grabbed from the desktop, and a press
// of one turned into its action.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/log.h"
#include "host/feature.h"
#include "platform/global_shortcuts.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::shortcuts {

enum class Action { Toggle, Quick, Screenshot };

struct Binding {
  std::string text;  // the setting as stored, untrimmed
  Action action;
};

// The settings in the order of registration and of matching.
std::array<Binding, 3> bindings_of(const Settings& settings);

// The action of the first setting whose text parses to `pressed`; none when no setting does.
std::optional<Action> match(const Settings& settings, const platform::KeyCombination& pressed);

class Shortcuts : public host::Feature {
 public:
  // Starts an action without waiting for it.
  using Start = std::function<void(Action)>;

  Shortcuts(platform::GlobalShortcuts& keys, const settings::Store& settings, const Log& log,
            Start start)
      : keys_(keys), settings_(settings), log_(log), start_(std::move(start)) {}

  // Replaces every registration by those of `settings`; each outcome is logged.
  void register_shortcuts(const Settings& settings);
  // The desktop's report of a registered combination; presses start their action.
  void handle_shortcut(const platform::KeyCombination& combination, platform::KeyState state);

 private:
  platform::GlobalShortcuts& keys_;
  const settings::Store& settings_;
  const Log& log_;
  Start start_;
};

}  // namespace orvan::shortcuts
