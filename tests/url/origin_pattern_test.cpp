#include "url/origin_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvan::url {
namespace {

struct MatchCase {
  const char* pattern;
  const char* href;
  bool expected;
};

class OriginPatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(OriginPatternMatch, MatchesHref) {
  const MatchCase& c = GetParam();
  const std::optional<OriginPattern> pattern = OriginPattern::parse(c.pattern);
  ASSERT_TRUE(pattern.has_value()) << c.pattern;
  EXPECT_EQ(pattern->matches(std::string(c.href)), c.expected) << c.pattern << " vs " << c.href;
  // The Url overload agrees with the href overload whenever the href parses.
  if (const std::optional<Url> url = parse(c.href)) {
    EXPECT_EQ(pattern->matches(*url), c.expected) << c.pattern << " vs " << c.href;
  }
}

const MatchCase kMatchCases[] = {
    // "*" in the host matches any run, but the literal part must still be there.
    {"https://*.orvan.example", "https://ai.orvan.example/", true},
    {"https://*.orvan.example", "https://a.b.orvan.example/", true},
    {"https://*.orvan.example", "https://orvan.example/", false},
    {"https://*.orvan.example", "https://ai.orvan.example.evil.test/", false},
    {"https://*.orvan.example", "https://evilorvan.example/", false},
    // Hostnames are compared after the parser has lower-cased them.
    {"https://*.orvan.example", "https://AI.Orvan.Example/", true},
    // Scheme must be equal.
    {"https://*.orvan.example", "http://ai.orvan.example/", false},
    {"https://*.orvan.example", "wss://ai.orvan.example/", false},
    // No port in the pattern: only the scheme's default port.
    {"https://*.orvan.example", "https://ai.orvan.example:443/", true},
    {"https://*.orvan.example", "https://ai.orvan.example:8443/", false},
    {"https://orvan.example:443", "https://orvan.example/", true},
    {"https://orvan.example:8443", "https://orvan.example:8443/", true},
    {"https://orvan.example:8443", "https://orvan.example/", false},
    {"https://orvan.example:8443", "https://orvan.example:8444/", false},
    // No path in the pattern: the path must be exactly "/".
    {"https://*.orvan.example", "https://ai.orvan.example/x", false},
    {"https://*.orvan.example", "https://ai.orvan.example", true},
    // Query, fragment and credentials are not constrained.
    {"https://*.orvan.example", "https://ai.orvan.example/?q=1#frag", true},
    {"https://*.orvan.example", "https://user:pw@ai.orvan.example/", true},
    // Path globs: "*" also spans "/".
    {"https://orvan.example/studio/*", "https://orvan.example/studio/a/b?x=1", true},
    {"https://orvan.example/studio/*", "https://orvan.example/studio/", true},
    {"https://orvan.example/studio/*", "https://orvan.example/studio", false},
    {"https://orvan.example/studio/*", "https://orvan.example/desktop/studio/a", false},
    {"https://orvan.example/*/view", "https://orvan.example/a/b/view", true},
    {"https://orvan.example/*/view", "https://orvan.example/a/b/view2", false},
    {"https://orvan.example/docs", "https://orvan.example/docs", true},
    {"https://orvan.example/docs", "https://orvan.example/docs/", false},
    // Paths are compared in their percent-encoded form.
    {"https://orvan.example/my docs/*", "https://orvan.example/my%20docs/a", true},
    {"https://orvan.example/my docs/*", "https://orvan.example/my docs/a", true},
    // Dot segments are resolved by the parser before matching.
    {"https://orvan.example/studio/*", "https://orvan.example/studio/../admin", false},
    // Hosts in the pattern go through the host parser too.
    {"http://127.1:8080", "http://127.0.0.1:8080/", true},
    {"https://bücher.example", "https://xn--bcher-kva.example/", true},
    {"https://*", "https://anything.example/", true},
    {"wss://*.orvan.example/socket", "wss://live.orvan.example/socket", true},
    // Unparseable URLs never match.
    {"https://*", "https://exa mple/", false},
    {"https://*", "not a url", false},
    {"https://*", "", false},
};

INSTANTIATE_TEST_SUITE_P(Table, OriginPatternMatch, testing::ValuesIn(kMatchCases));

class OriginPatternMalformed : public testing::TestWithParam<const char*> {};

TEST_P(OriginPatternMalformed, IsRejected) {
  EXPECT_FALSE(OriginPattern::parse(GetParam()).has_value()) << GetParam();
}

const char* const kMalformed[] = {
    "",
    "orvan.example",
    "https//orvan.example",
    "https:/orvan.example",
    "https://",
    "https:///path",
    "://orvan.example",
    "1https://orvan.example",
    "ht tp://orvan.example",
    "https://orvan.example:",
    "https://orvan.example:99999",
    "https://orvan.example:12a",
    "https://orvan.example:*",
    "https://user@orvan.example",
    "https://orvan example",
    "https://orvan.example/path?query",
    "https://orvan.example/path#frag",
    "https://[::1*]",
};

INSTANTIATE_TEST_SUITE_P(Table, OriginPatternMalformed, testing::ValuesIn(kMalformed));

TEST(GlobMatch, StarMatchesAnyRunIncludingEmpty) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"*", "", true},       {"*", "abc", true},       {"a*c", "ac", true},
      {"a*c", "abbc", true}, {"a*c", "abcd", false},   {"*.x", "a.x.x", true},
      {"a**b", "ab", true},  {"a*b*c", "aXbYc", true}, {"a*b*c", "aXcYb", false},
      {"abc", "abc", true},  {"abc", "abd", false},    {"", "", true},
      {"", "a", false},      {"a*", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
  }
}

}  // namespace
}  // namespace orvan::url
