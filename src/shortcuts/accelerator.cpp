/*
 * Translates shortcut texts into key combinations, and combinations into GNOME's notation.
 * parse_accelerator cuts the text at each "+", tries every piece first as a modifier and then as a
 * key, and stops at the first error with a message that quotes the piece. Keys leave it in one
 * canonical spelling, which gnome_accelerator then passes to the keysym lookup. The helpers
 * compare names by ASCII letters only and keep no state.
 */
#include "shortcuts/accelerator.h"

#include <array>
#include <optional>
#include <string>

#include "base/utf8.h"

namespace orvan::shortcuts {
namespace {

using platform::KeyCombination;

struct Alias {
  std::string_view name;
  unsigned modifier;
};

// On Linux the Command key of the portable names is the Control key, as on Windows.
constexpr std::array<Alias, 7> kModifiers{{
    {"CmdOrCtrl", platform::kControl},
    {"CommandOrControl", platform::kControl},
    {"Ctrl", platform::kControl},
    {"Control", platform::kControl},
    {"Shift", platform::kShift},
    {"Alt", platform::kAlt},
    {"Super", platform::kSuper},
}};

struct KeyName {
  std::string_view name;       // as accepted, any letter case
  std::string_view canonical;  // as a combination carries it
};

// Several spellings share one canonical name, so "Esc" and "Escape" give equal combinations. A new
// alias must repeat the canonical spelling exactly, because later steps see only that one.
constexpr std::array<KeyName, 21> kNamedKeys{{
    {"Space", "Space"},         {"Tab", "Tab"},        {"Enter", "Enter"},
    {"Return", "Enter"},        {"Escape", "Escape"},  {"Esc", "Escape"},
    {"Backspace", "Backspace"}, {"Delete", "Delete"},  {"Insert", "Insert"},
    {"Home", "Home"},           {"End", "End"},        {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},   {"Up", "Up"},          {"Down", "Down"},
    {"Left", "Left"},           {"Right", "Right"},    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},      {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
}};

// "+" is absent because it separates the names; that key is written "Plus".
constexpr std::string_view kPunctuation = "-=[];',./\\`";

// Folds ASCII letters only, so the result does not depend on the locale, and bytes of multi-byte
// characters pass through unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A name as a message quotes it: at most 32 characters, control characters and bytes that are
// not UTF-8 written as \xNN, so a message stays one readable line whatever the text held.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  std::size_t shown = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    // Counts before writing, so the 33rd character becomes the ellipsis and a name of exactly 32
    // is shown whole.
    if (++shown > 32) {
      out += "…";
      break;
    }
    const auto decoded = utf8::decode_at(name, pos);
    if (!decoded.valid || decoded.scalar < 0x20 || decoded.scalar == 0x7F ||
        (decoded.scalar >= 0x80 && decoded.scalar < 0xA0) || decoded.scalar == 0x2028 ||
        decoded.scalar == 0x2029) {
      constexpr char kHex[] = "0123456789ABCDEF";
      // Escapes every byte of the character, not its scalar value: U+2028 comes out as
      // \xE2\x80\xA8.
      for (std::size_t i = 0; i < decoded.length; ++i) {
        const auto byte = static_cast<unsigned char>(name[pos + i]);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      }
    } else {
      out.append(name.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  return out + "\"";
}

std::optional<unsigned> modifier_of(std::string_view name) {
  for (const auto& alias : kModifiers) {
    if (same_name(name, alias.name)) return alias.modifier;
  }
  return std::nullopt;
}

// Expects the canonical form, a capital F followed by digits, which key_of has checked before it
// calls this. "F12" gives 1 * 10 + 2 = 12 and passes; "F25" gives 25 and fails. The letter "F"
// alone is too short and stays an ordinary key.
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  const int number = key.size() == 2 ? key[1] - '0' : (key[1] - '0') * 10 + (key[2] - '0');
  return number >= 1 && number <= 24;
}

// Returns the canonical spelling: "k" becomes "K", "esc" becomes "Escape", "f5" becomes "F5". The
// name must not be empty, as the function key test reads its first two characters once the
// single-character case is done; parse_accelerator rejects empty names beforehand.
std::optional<std::string> key_of(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
    if (kPunctuation.find(c) != std::string_view::npos) return std::string(1, c);
    return std::nullopt;
  }
  if (same_name(name, "Plus")) return "Plus";
  for (const auto& key : kNamedKeys) {
    if (same_name(name, key.name)) return std::string(key.canonical);
  }
  // F1–F24, without leading zeros.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name[1] >= '1' && name[1] <= '9' &&
      (name.size() == 2 || (name[2] >= '0' && name[2] <= '9'))) {
    std::string key = "F" + std::string(name.substr(1));
    if (is_function_key(key)) return key;
  }
  return std::nullopt;
}

// Takes a single modifier bit, not a mask; whatever is not Control, Shift or Alt is named Super. A
// repeated "CmdOrCtrl" is therefore reported as "Ctrl".
std::string_view modifier_name(unsigned modifier) {
  switch (modifier) {
    case platform::kControl:
      return "Ctrl";
    case platform::kShift:
      return "Shift";
    case platform::kAlt:
      return "Alt";
    default:
      return "Super";
  }
}

}  // namespace

// A text of blanks alone gets its own message here; otherwise the loop would report it as a
// misplaced "+".
Result<KeyCombination> parse_accelerator(std::string_view text) {
  if (trim_blanks(text).empty()) return error("kısayol boş");

  KeyCombination combination;
  std::optional<std::string> key;
  // Keeps the first key as the user spelled it, for the message about two keys.
  std::string_view key_written;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    // Without a further "+", find gives npos and substr takes all that is left, so the last name
    // goes through the same checks. Trimming each piece lets "Ctrl + K" through.
    const std::string_view name = trim_blanks(rest.substr(0, plus));
    if (name.empty()) {
      return error(
          "boş ad: \"+\" başta, sonda ya da iki kez yan yana; \"+\" tuşu Plus diye yazılır");
    }
    if (auto modifier = modifier_of(name)) {
      if (key) {
        return error("değiştirici " + quoted(name) + " tuştan sonra geliyor; tuş en sonda olmalı");
      }
      // Compares bits rather than names, so "Ctrl+Control+K" is refused as a repeated Ctrl.
      if (combination.modifiers & *modifier) {
        return error(std::string(modifier_name(*modifier)) + " iki kez geçiyor");
      }
      combination.modifiers |= *modifier;
    } else if (auto named = key_of(name)) {
      if (key) {
        return error("iki tuş var (" + quoted(key_written) + " ve " + quoted(name) +
                     "); yalnızca bir tuş olabilir");
      }
      key = std::move(named);
      key_written = name;
    } else {
      return error("bilinmeyen ad " + quoted(name) +
                   " (değiştiriciler: CmdOrCtrl, Ctrl, Shift, Alt, Super)");
    }
    if (plus == std::string_view::npos) break;
    // Drops the "+" as well. After "Ctrl+" the rest is empty, and the next round reports the empty
    // name instead of ending quietly.
    rest.remove_prefix(plus + 1);
  }
  if (!key) return error("tuş yok: değiştiricilerden sonra bir tuş gelmeli");
  // A grab of a key that is also typed would take it from every program.
  constexpr unsigned kCommandModifiers = platform::kControl | platform::kAlt | platform::kSuper;
  // Shift does not count as a command modifier, since Shift with a letter is ordinary typing:
  // "Shift+A" is refused, while "Shift+F5" and "Ctrl+A" pass.
  if (!is_function_key(*key) && (combination.modifiers & kCommandModifiers) == 0) {
    return error(quoted(*key) +
                 " tuşu Ctrl, Alt ya da Super olmadan kullanılamaz (yalnızca F1–F24 tek başına "
                 "ya da yalnız Shift ile olabilir)");
  }
  combination.key = std::move(*key);
  return combination;
}

Result<std::string> gnome_accelerator(const platform::KeyCombination& combination) {
  constexpr std::array<std::pair<unsigned, std::string_view>, 4> kNames{{
      {platform::kControl, "<Control>"},
      {platform::kShift, "<Shift>"},
      {platform::kAlt, "<Alt>"},
      {platform::kSuper, "<Super>"},
  }};
  std::string text;
  // Collects the bits that found a word. A bit left over would otherwise vanish from the text and
  // bind a different combination from the one asked for.
  unsigned named = 0;
  for (const auto& [bit, name] : kNames) {
    if (combination.modifiers & bit) {
      text += name;
      named |= bit;
    }
  }
  if (combination.modifiers != named) return error("GNOME bu değiştiriciyi yazamıyor");
  const std::string key = platform::keysym_name(combination.key);
  if (key.empty()) return error(quoted(combination.key) + " tuşunu GNOME yazamıyor");
  return text + key;
}

}  // namespace orvan::shortcuts
