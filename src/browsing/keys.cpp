/*
 * Finds the action for a key press by walking a fixed table and taking the first row whose key
 * name and three modifiers all fit. Names are compared exactly, case included, and a press that
 * fits no row yields none.
 */
#include "browsing/keys.h"

#include <array>
#include <string_view>

namespace orvan::browsing {
namespace {

// How a modifier must be for the row to match.
enum class Held { No, Yes, Either };

struct Row {
  std::string_view key;
  Held ctrl;
  Held shift;
  Held alt;
  Action action;
};

// Each key name stands in one row, so the order of rows does not matter; with two rows for a name,
// the earlier would win wherever both fit. Ctrl+Alt+f finds nothing, since that row wants Alt up.
constexpr std::array kRows{
    Row{"plus", Held::Yes, Held::Either, Held::No, Action::ZoomIn},
    Row{"equal", Held::Yes, Held::Either, Held::No, Action::ZoomIn},
    Row{"KP_Add", Held::Yes, Held::Either, Held::No, Action::ZoomIn},
    Row{"WheelUp", Held::Yes, Held::Either, Held::No, Action::ZoomIn},
    Row{"minus", Held::Yes, Held::No, Held::No, Action::ZoomOut},
    Row{"KP_Subtract", Held::Yes, Held::Either, Held::No, Action::ZoomOut},
    Row{"WheelDown", Held::Yes, Held::Either, Held::No, Action::ZoomOut},
    Row{"0", Held::Yes, Held::No, Held::No, Action::ZoomReset},
    Row{"KP_0", Held::Yes, Held::No, Held::No, Action::ZoomReset},
    Row{"f", Held::Yes, Held::No, Held::No, Action::Find},
    Row{"p", Held::Yes, Held::No, Held::No, Action::Print},
    Row{"F11", Held::No, Held::No, Held::No, Action::ToggleFullscreen},
    Row{"Left", Held::No, Held::No, Held::Yes, Action::Back},
    Row{"Right", Held::No, Held::No, Held::Yes, Action::Forward},
    // Shift: the reload that bypasses the cache elsewhere; a reload here all the same.
    Row{"F5", Held::No, Held::Either, Held::No, Action::Reload},
    Row{"r", Held::Yes, Held::Either, Held::No, Action::Reload},
};

// For No the inner comparison is false, so the result is true only when the modifier is up; for
// Yes it is true only when it is down.
bool fits(Held wanted, bool held) {
  return wanted == Held::Either || (wanted == Held::Yes) == held;
}

}  // namespace

std::optional<Action> action_for(const platform::PressedKey& press) {
  // The rows have no column for this modifier, so without the early return Super+Ctrl+r would
  // reload.
  if (press.super) return std::nullopt;  // the desktop's own combinations
  for (const Row& row : kRows) {
    if (row.key == press.key && fits(row.ctrl, press.ctrl) && fits(row.shift, press.shift) &&
        fits(row.alt, press.alt)) {
      return row.action;
    }
  }
  return std::nullopt;
}

}  // namespace orvan::browsing
