/*
 * Builds the ordered list of spelling dictionaries from environment variables and words the log
 * line for it. Each candidate goes through one lambda that trims it to a dictionary name and drops
 * empties and repeats, so the first mention sets the position.
 */
#include "context_menu/spelling.h"

#include <algorithm>

namespace orvan::context_menu {
namespace {

// "tr_TR.UTF-8@euro" → "tr_TR"; empty for the locales that name no language.
std::string dictionary_name(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  return std::string(locale);
}

}  // namespace

std::vector<std::string> spelling_languages(const Environment& environment) {
  std::vector<std::string> languages;
  const auto add = [&languages](std::string_view locale) {
    std::string name = dictionary_name(locale);
    if (!name.empty() && std::ranges::find(languages, name) == languages.end()) {
      languages.push_back(std::move(name));
    }
  };
  if (auto list = environment("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      // Empty entries, as in "de::en", are dropped by add; without a colon the rest is the last
      // entry.
      const auto colon = rest.find(':');
      add(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = environment(name);
    if (value && !value->empty()) {
      add(*value);
      // The first variable with a value decides even if add drops it: LC_ALL=C hides
      // LANG=de_DE.UTF-8.
      break;
    }
  }
  add("tr_TR");
  add("en_US");
  return languages;
}

std::string spelling_line(const std::vector<std::string>& in_force) {
  if (in_force.empty()) return "yazım denetimi: sözlük yok";
  std::string line = "yazım denetimi:";
  std::string_view between = " ";
  for (const auto& language : in_force) {
    line += between;
    line += language;
    between = ", ";
  }
  return line;
}

}  // namespace orvan::context_menu
