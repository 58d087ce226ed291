/*
 * Checks the order in which spelling languages are asked for, given the locale variables, and the
 * log line naming those in force. Each case puts its variables in a map, which the test hands to
 * spelling_languages as a lookup function.
 */
#include "context_menu/spelling.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvan::context_menu {
namespace {

struct Case {
  const char* name;
  std::map<std::string, std::string> environment;
  std::vector<std::string> expected;
};

// LANGUAGE comes first, split at colons with empty parts dropped. Then follows one locale, from
// the first non-empty of LC_ALL, LC_MESSAGES and LANG, cut at the dot or @; C and POSIX add
// nothing. tr_TR and en_US close the list, and a repeated language keeps its first place.
const Case kCases[] = {
    {"nothing_set", {}, {"tr_TR", "en_US"}},
    {"turkish_locale", {{"LANG", "tr_TR.UTF-8"}}, {"tr_TR", "en_US"}},
    {"german_locale", {{"LANG", "de_DE.UTF-8"}}, {"de_DE", "tr_TR", "en_US"}},
    {"modifier_dropped", {{"LANG", "de_DE@euro"}}, {"de_DE", "tr_TR", "en_US"}},
    {"c_locale", {{"LANG", "C.UTF-8"}}, {"tr_TR", "en_US"}},
    {"posix_locale", {{"LC_ALL", "POSIX"}}, {"tr_TR", "en_US"}},
    {"lc_all_wins",
     {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
     {"fr_FR", "tr_TR", "en_US"}},
    {"lc_messages_before_lang",
     {{"LC_MESSAGES", "nl_NL.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
     {"nl_NL", "tr_TR", "en_US"}},
    {"empty_lc_all_skipped",
     {{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}},
     {"de_DE", "tr_TR", "en_US"}},
    {"language_list_first",
     {{"LANGUAGE", "az_AZ:en_GB::tr"}, {"LANG", "de_DE.UTF-8"}},
     {"az_AZ", "en_GB", "tr", "de_DE", "tr_TR", "en_US"}},
    {"each_once", {{"LANGUAGE", "en_US:tr_TR"}, {"LANG", "tr_TR.UTF-8"}}, {"en_US", "tr_TR"}},
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class Languages : public testing::TestWithParam<Case> {};

TEST_P(Languages, FromTheEnvironment) {
  const auto& env = GetParam().environment;
  // An unset variable gives nullopt and an empty one an empty string, so a case can tell the two
  // apart.
  const auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(spelling_languages(lookup), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Environments, Languages, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpellingLine, NamesTheLanguagesInForce) {
  EXPECT_EQ(spelling_line({"tr_TR", "en_US"}), "yazım denetimi: tr_TR, en_US");
  EXPECT_EQ(spelling_line({}), "yazım denetimi: sözlük yok");
}

}  // namespace
}  // namespace orvan::context_menu
