/*
 * Turns accelerator texts such as "Ctrl+Shift+E" into a KeyCombination, and that into GNOME's
 * notation, and checks both steps against tables of cases. The first tables give parse_accelerator
 * texts it must accept, compared by modifier bits and key name, and texts it must refuse, compared
 * by the complete message. The GNOME table chains the two functions, so its inputs must get
 * through the parser first. The last test builds combinations by hand to reach refusals the parser
 * would otherwise hide. A new spelling, key or message goes into the matching table; the loops
 * stay as they are.
 */
#include "shortcuts/accelerator.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace orvan {
namespace {

using platform::KeyCombination;
using shortcuts::parse_accelerator;

// Modifiers are bit flags joined with |: "Ctrl+Shift+E" is expected as kCtrl | kShift, and a key
// without modifiers, such as F5, as 0.
constexpr unsigned kCtrl = platform::kControl;
constexpr unsigned kShift = platform::kShift;
constexpr unsigned kAlt = platform::kAlt;
constexpr unsigned kSuper = platform::kSuper;

// One accepted text and what it must become. The key is the parser's spelling, not the one typed:
// "Ctrl+Return" expects "Enter" and "Ctrl+f1" expects "F1". The views point at string literals, so
// they stay valid for the whole test.
struct Parsed {
  std::string_view text;
  unsigned modifiers;
  std::string_view key;
};

// Because + separates the names, "Ctrl+-" splits into Ctrl and the key -, while the plus key
// itself has to be spelled Plus; "Ctrl++" is among the refused texts further down.
TEST(ParseAccelerator, ReadsModifiersAndOneKey) {
  const Parsed cases[] = {
      // The three defaults.
      {"CmdOrCtrl+Shift+E", kCtrl | kShift, "E"},
      {"CmdOrCtrl+Shift+Space", kCtrl | kShift, "Space"},
      {"CmdOrCtrl+Shift+S", kCtrl | kShift, "S"},
      // Every alias of Control is Control.
      {"CommandOrControl+A", kCtrl, "A"},
      {"Ctrl+A", kCtrl, "A"},
      {"Control+A", kCtrl, "A"},
      {"Alt+A", kAlt, "A"},
      {"Super+A", kSuper, "A"},
      // Names in any letter case; letters come out upper case.
      {"cmdorctrl+shift+e", kCtrl | kShift, "E"},
      {"CONTROL+ALT+DELETE", kCtrl | kAlt, "Delete"},
      {"sUpEr+sPaCe", kSuper, "Space"},
      // Modifiers in any order, each bit once.
      {"Super+Alt+Shift+Ctrl+Z", kCtrl | kShift | kAlt | kSuper, "Z"},
      // Blanks around names do not count.
      {" CmdOrCtrl + Shift + E ", kCtrl | kShift, "E"},
      {"\tCtrl+\tQ\t", kCtrl, "Q"},
      // Digits, function keys, named keys and their aliases.
      {"Ctrl+0", kCtrl, "0"},
      {"Alt+9", kAlt, "9"},
      {"Ctrl+F", kCtrl, "F"},
      {"Ctrl+f1", kCtrl, "F1"},
      {"Ctrl+F10", kCtrl, "F10"},
      {"Shift+F24", kShift, "F24"},
      {"F5", 0, "F5"},
      {"Ctrl+Tab", kCtrl, "Tab"},
      {"Ctrl+Enter", kCtrl, "Enter"},
      {"Ctrl+Return", kCtrl, "Enter"},
      {"Ctrl+Escape", kCtrl, "Escape"},
      {"Ctrl+Esc", kCtrl, "Escape"},
      {"Alt+Backspace", kAlt, "Backspace"},
      {"Alt+Insert", kAlt, "Insert"},
      {"Alt+Home", kAlt, "Home"},
      {"Alt+End", kAlt, "End"},
      {"Alt+PageUp", kAlt, "PageUp"},
      {"Alt+PageDown", kAlt, "PageDown"},
      {"Super+Up", kSuper, "Up"},
      {"Super+Down", kSuper, "Down"},
      {"Super+ArrowLeft", kSuper, "Left"},
      {"Super+arrowright", kSuper, "Right"},
      // Punctuation by its character; "+" by name.
      {"Ctrl+Plus", kCtrl, "Plus"},
      {"Ctrl+-", kCtrl, "-"},
      {"Ctrl+=", kCtrl, "="},
      {"Ctrl+[", kCtrl, "["},
      {"Ctrl+]", kCtrl, "]"},
      {"Ctrl+;", kCtrl, ";"},
      {"Ctrl+'", kCtrl, "'"},
      {"Ctrl+,", kCtrl, ","},
      {"Ctrl+.", kCtrl, "."},
      {"Ctrl+/", kCtrl, "/"},
      {"Ctrl+\\", kCtrl, "\\"},
      {"Ctrl+`", kCtrl, "`"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // ASSERT rather than EXPECT: a refused text ends the test here, before the next check reads a
    // value that would not exist. The text and the parser's message then show which row failed.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*parsed, (KeyCombination{c.modifiers, std::string(c.key)})) << c.text;
  }
}

// Two users may write one shortcut differently. Aliases, letter case and blanks must be gone after
// parsing, so that a plain comparison of two combinations decides whether they are the same
// shortcut.
TEST(ParseAccelerator, AliasesOfOneCombinationAreEqual) {
  const auto a = parse_accelerator("CmdOrCtrl+Shift+Space");
  const auto b = parse_accelerator("shift + control + space");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  // The printed form uses the short names, so neither CmdOrCtrl nor control survives, and Ctrl
  // stands before Shift although the second text had them reversed.
  EXPECT_EQ(platform::to_string(*a), "Ctrl+Shift+Space");
}

struct Refused {
  std::string_view text;
  std::string_view message;
};

// The messages are compared word for word, so a changed wording in the parser fails here and has
// to be changed in both places.
TEST(ParseAccelerator, SaysWhatIsWrong) {
  using namespace std::string_view_literals;
  // Shared by four rows: a plus at the end, at the start, twice in a row, or with just a blank
  // between two of them leaves a part with no name in it.
  const std::string empty_name =
      "boş ad: \"+\" başta, sonda ya da iki kez yan yana; \"+\" tuşu Plus diye yazılır";
  const std::string unknown_tail = " (değiştiriciler: CmdOrCtrl, Ctrl, Shift, Alt, Super)";
  // Follows the quoted key name in the message. Shift does not count as a command modifier, so
  // "Shift+A" is refused like "A", while "F5" and "Shift+F24" are accepted in the first table.
  const std::string needs_command =
      " tuşu Ctrl, Alt ya da Super olmadan kullanılamaz (yalnızca F1–F24 tek başına ya da yalnız "
      "Shift ile olabilir)";
  // Rows are std::string because several messages are joined at run time. The row of 40 x's shows
  // the length limit: the message quotes the first 32 and ends them with an ellipsis. A refused
  // name is quoted as typed, so "Ctrl+A+shift" names "shift" in lower case.
  const std::string cases[][2] = {
      {"", "kısayol boş"},
      {" \t ", "kısayol boş"},
      {"Ctrl+", empty_name},
      {"+A", empty_name},
      {"Ctrl++", empty_name},
      {"Ctrl+ +A", empty_name},
      {"Ctrl+Shift", "tuş yok: değiştiricilerden sonra bir tuş gelmeli"},
      {"Shift", "tuş yok: değiştiricilerden sonra bir tuş gelmeli"},
      {"Ctrl+Foo", "bilinmeyen ad \"Foo\"" + unknown_tail},
      {"Meta+A", "bilinmeyen ad \"Meta\"" + unknown_tail},
      {"Ctrl+F25", "bilinmeyen ad \"F25\"" + unknown_tail},
      {"Ctrl+F0", "bilinmeyen ad \"F0\"" + unknown_tail},
      {"Ctrl+F01", "bilinmeyen ad \"F01\"" + unknown_tail},
      {"Ctrl+Ş", "bilinmeyen ad \"Ş\"" + unknown_tail},
      // White space other than blanks is part of the name; control bytes and broken UTF-8
      // are shown as codes.
      {"Ctrl+E\n", "bilinmeyen ad \"E\\x0A\"" + unknown_tail},
      {"Ctrl+\x01\xff", "bilinmeyen ad \"\\x01\\xFF\"" + unknown_tail},
      {"Ctrl+" + std::string(40, 'x'),
       "bilinmeyen ad \"" + std::string(32, 'x') + "…\"" + unknown_tail},
      {"Ctrl+Ctrl+A", "Ctrl iki kez geçiyor"},
      {"CmdOrCtrl+Control+A", "Ctrl iki kez geçiyor"},
      {"Shift+shift+A", "Shift iki kez geçiyor"},
      {"Ctrl+A+B", "iki tuş var (\"A\" ve \"B\"); yalnızca bir tuş olabilir"},
      {"Ctrl+Space+Space", "iki tuş var (\"Space\" ve \"Space\"); yalnızca bir tuş olabilir"},
      {"A+Ctrl", "değiştirici \"Ctrl\" tuştan sonra geliyor; tuş en sonda olmalı"},
      {"Ctrl+A+shift", "değiştirici \"shift\" tuştan sonra geliyor; tuş en sonda olmalı"},
      // A key that is also typed needs a command modifier.
      {"A", "\"A\"" + needs_command},
      {"Shift+A", "\"A\"" + needs_command},
      {"Space", "\"Space\"" + needs_command},
      {"Shift+Tab", "\"Tab\"" + needs_command},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), message) << text;
  }
}

struct GnomeCase {
  std::string_view accelerator;
  std::string_view gnome;
};

// The parser's key names and GNOME's keysyms differ: "Ctrl+Enter" is parsed to the key Enter and
// written as Return, PageUp becomes Prior, and the letter E comes out as a lower-case e.
TEST(GnomeAccelerator, WritesModifiersInOrderThenTheKeysym) {
  const GnomeCase cases[] = {
      // The three defaults.
      {"CmdOrCtrl+Shift+Space", "<Control><Shift>space"},
      {"CmdOrCtrl+Shift+E", "<Control><Shift>e"},
      {"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
      // The order is GNOME's whatever order the setting used.
      {"Super+Alt+Shift+Ctrl+K", "<Control><Shift><Alt><Super>k"},
      {"Alt+Ctrl+1", "<Control><Alt>1"},
      // Named keys by their keysym names.
      {"Ctrl+Enter", "<Control>Return"},
      {"Ctrl+Backspace", "<Control>BackSpace"},
      {"Alt+PageUp", "<Alt>Prior"},
      {"Alt+PageDown", "<Alt>Next"},
      {"Super+Plus", "<Super>plus"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl+[", "<Control>bracketleft"},
      {"Ctrl+\\", "<Control>backslash"},
      {"Ctrl+`", "<Control>grave"},
      {"Ctrl+'", "<Control>apostrophe"},
      // Function keys alone.
      {"F7", "F7"},
      {"Shift+F24", "<Shift>F24"},
  };
  for (const auto& [accelerator, gnome] : cases) {
    auto parsed = parse_accelerator(accelerator);
    // A text the parser refuses is a mistake in the table, not in the GNOME writer, so it ends the
    // test before the combination is read.
    ASSERT_TRUE(parsed.ok()) << accelerator;
    auto written = shortcuts::gnome_accelerator(*parsed);
    ASSERT_TRUE(written.ok()) << accelerator << ": " << written.error();
    EXPECT_EQ(*written, gnome) << accelerator;
  }
}

// These combinations skip the parser, which would have refused or respelled them. The writer must
// still refuse a key it has no keysym for: "space" fails although "Space" works, because it
// expects the parser's exact spelling. The last row sets a bit beyond the four known modifiers,
// and that must fail too rather than be dropped in silence.
TEST(GnomeAccelerator, RefusesWhatGnomeCannotWrite) {
  const struct {
    KeyCombination combination;
    std::string_view message;
  } cases[] = {
      {{kCtrl, "Ş"}, "\"Ş\" tuşunu GNOME yazamıyor"},
      {{kCtrl, ""}, "\"\" tuşunu GNOME yazamıyor"},
      {{kCtrl, "F25"}, "\"F25\" tuşunu GNOME yazamıyor"},
      {{kCtrl, "space"}, "\"space\" tuşunu GNOME yazamıyor"},
      {{kCtrl | (1u << 4), "A"}, "GNOME bu değiştiriciyi yazamıyor"},
  };
  for (const auto& [combination, message] : cases) {
    auto written = shortcuts::gnome_accelerator(combination);
    // The streamed text is evaluated when the assertion fails, that is when a value exists, so
    // reading *written here does not touch an empty result.
    ASSERT_FALSE(written.ok()) << combination.key << " -> " << *written;
    EXPECT_EQ(written.error(), message) << combination.key;
  }
}

}  // namespace
}  // namespace orvan
