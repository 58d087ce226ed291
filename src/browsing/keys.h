// Which browser action a key press in the main window stands for.
#pragma once

#include <optional>

#include "platform/windows.h"

namespace orvan::browsing {

enum class Action {
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Find,
  Print,
  ToggleFullscreen,
  Back,
  Forward,
  Reload,
};

// None for a key that is the page's. Shift does not count for the zoom keys: "+" needs it on
// many layouts.
std::optional<Action> action_for(const platform::PressedKey& press);

}  // namespace orvan::browsing
