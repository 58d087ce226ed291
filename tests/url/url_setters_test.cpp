/*
 * Checks that changing the path, query or fragment of a parsed URL gives the exact expected href.
 * Each table row names a start URL, a component and a value; apply maps the component to the
 * matching setter, and the result is parsed again to show that the serialized form is stable. A
 * separate test sets all three parts on one Url and reads them back through the getters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace orvan::url {
namespace {

enum class Component { kPathname, kSearch, kHash };

struct SetterCase {
  const char* href;
  Component component;
  const char* value;
  const char* expected_href;
};

// Changes url in place. The switch has no default, so an enumerator added without a case here
// would leave the URL untouched.
void apply(Url& url, Component component, const std::string& value) {
  switch (component) {
    case Component::kPathname:
      url.set_pathname(value);
      break;
    case Component::kSearch:
      url.set_search(value);
      break;
    case Component::kHash:
      url.set_hash(value);
      break;
  }
}

class UrlSetter : public testing::TestWithParam<SetterCase> {};

TEST_P(UrlSetter, ProducesHref) {
  const SetterCase& c = GetParam();
  std::optional<Url> url = parse(c.href);
  // The next step dereferences the optional, so a start URL that fails to parse has to end the
  // test here.
  ASSERT_TRUE(url.has_value()) << c.href;
  apply(*url, c.component, c.value);
  EXPECT_EQ(url->href(), c.expected_href) << c.href << " <- " << c.value;
  // What a setter produces must survive a reparse unchanged.
  const std::optional<Url> reparsed = parse(url->href());
  ASSERT_TRUE(reparsed.has_value());
  // A setter that left a space unencoded or a dot segment unresolved would give a different href
  // here, since the parser normalizes both.
  EXPECT_EQ(reparsed->href(), url->href());
}

// Has a query from the start, so pathname and hash rows also show that it survives, and search
// rows that it is replaced or removed.
constexpr const char* kDesktop = "https://orvan.example/desktop?x=1";

const SetterCase kSetterCases[] = {
    // Pathname: query and fragment are kept.
    {kDesktop, Component::kPathname, "/studio", "https://orvan.example/studio?x=1"},
    {"https://orvan.example/desktop?x=1#top", Component::kPathname, "/studio",
     "https://orvan.example/studio?x=1#top"},
    // "?", "#" and spaces cannot end the path here; they are percent-encoded.
    {kDesktop, Component::kPathname, "/my docs?draft#2",
     "https://orvan.example/my%20docs%3Fdraft%232?x=1"},
    {kDesktop, Component::kPathname, "studio", "https://orvan.example/studio?x=1"},
    {kDesktop, Component::kPathname, "", "https://orvan.example/?x=1"},
    {kDesktop, Component::kPathname, "/a/../b/./c", "https://orvan.example/b/c?x=1"},
    {kDesktop, Component::kPathname, "\\studio\\tab", "https://orvan.example/studio/tab?x=1"},
    {kDesktop, Component::kPathname, "/caf\xC3\xA9", "https://orvan.example/caf%C3%A9?x=1"},
    // Already-encoded input is not encoded twice.
    {kDesktop, Component::kPathname, "/my%20docs", "https://orvan.example/my%20docs?x=1"},
    // URLs with an opaque path ignore the pathname setter.
    {"mailto:team@orvan.example", Component::kPathname, "/x", "mailto:team@orvan.example"},

    // Search: one leading "?" is dropped; "" removes the query.
    {kDesktop, Component::kSearch, "q=orvan desktop",
     "https://orvan.example/desktop?q=orvan%20desktop"},
    {kDesktop, Component::kSearch, "?x=2", "https://orvan.example/desktop?x=2"},
    {kDesktop, Component::kSearch, "??x", "https://orvan.example/desktop??x"},
    {kDesktop, Component::kSearch, "", "https://orvan.example/desktop"},
    {kDesktop, Component::kSearch, "?", "https://orvan.example/desktop?"},
    {"https://orvan.example/desktop?x=1#top", Component::kSearch, "a#b",
     "https://orvan.example/desktop?a%23b#top"},
    // Special schemes also encode "'" in queries.
    {kDesktop, Component::kSearch, "it's", "https://orvan.example/desktop?it%27s"},
    {"orvan-app://shell/desktop", Component::kSearch, "it's", "orvan-app://shell/desktop?it's"},

    // Hash: one leading "#" is dropped; "" removes the fragment.
    {kDesktop, Component::kHash, "session=abc", "https://orvan.example/desktop?x=1#session=abc"},
    {kDesktop, Component::kHash, "#session=abc", "https://orvan.example/desktop?x=1#session=abc"},
    {"https://orvan.example/desktop?x=1#old", Component::kHash, "",
     "https://orvan.example/desktop?x=1"},
    {kDesktop, Component::kHash, "a b<c>`", "https://orvan.example/desktop?x=1#a%20b%3Cc%3E%60"},
    {kDesktop, Component::kHash, "x#y", "https://orvan.example/desktop?x=1#x#y"},
    {"mailto:team@orvan.example", Component::kHash, "top", "mailto:team@orvan.example#top"},
};

INSTANTIATE_TEST_SUITE_P(Table, UrlSetter, testing::ValuesIn(kSetterCases));

TEST(UrlSetterComponents, GettersReflectTheNewValues) {
  std::optional<Url> url = parse(kDesktop);
  ASSERT_TRUE(url.has_value());
  url->set_pathname("/studio");
  url->set_search("tab=2");
  url->set_hash("session=abc");
  // The values were set without "?" and "#", yet the getters return them with these prefixes. Host
  // and origin must be unaffected by the three calls.
  EXPECT_EQ(url->pathname(), "/studio");
  EXPECT_EQ(url->search(), "?tab=2");
  EXPECT_EQ(url->hash(), "#session=abc");
  EXPECT_EQ(url->host(), "orvan.example");
  EXPECT_EQ(url->origin(), "https://orvan.example");
}

}  // namespace
}  // namespace orvan::url
