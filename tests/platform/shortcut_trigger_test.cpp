#include <gtest/gtest.h>

#include "platform/global_shortcuts.h"

namespace orvan::platform {
namespace {

TEST(ShortcutTrigger, SpellsTheCombinationInTheDesktopsTriggerSyntax) {
  struct Case {
    KeyCombination combination;
    const char* trigger;
  };
  const Case cases[] = {
      // Letters by their lower-case keysym; modifiers in one fixed order.
      {{kControl | kShift, "E"}, "CTRL+SHIFT+e"},
      {{kSuper | kAlt | kShift | kControl, "Q"}, "CTRL+SHIFT+ALT+LOGO+q"},
      {{kControl | kShift, "Space"}, "CTRL+SHIFT+space"},
      {{kAlt, "F1"}, "ALT+F1"},
      {{kAlt, "F24"}, "ALT+F24"},
      {{kControl, "7"}, "CTRL+7"},
      {{kControl, "Enter"}, "CTRL+Return"},
      {{kControl, "Backspace"}, "CTRL+BackSpace"},
      {{kControl, "PageUp"}, "CTRL+Prior"},
      {{kControl, "Plus"}, "CTRL+plus"},
      {{kControl, "`"}, "CTRL+grave"},
      {{kControl, "\\"}, "CTRL+backslash"},
      {{0, "F5"}, "F5"},
      // Names outside the canonical set have no trigger at all, rather than a wrong one.
      {{kControl, "F25"}, ""},
      {{kControl, "F0"}, ""},
      {{kControl, "F01"}, ""},
      {{kControl, "e"}, ""},
      {{kControl, "Ä"}, ""},
      {{kControl, ""}, ""},
      {{kControl, "Spacebar"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_string(c.combination));
    EXPECT_EQ(shortcut_trigger(c.combination), c.trigger);
  }
}

}  // namespace
}  // namespace orvan::platform
