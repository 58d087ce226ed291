/*
 * Table-driven checks of the URL parser: an input, with or without a base, must give an exact href
 * or be refused, and a second table checks the origin derived from a parsed URL. Each row becomes
 * its own test through a parameterized suite. A base is parsed first and passed on by pointer, so
 * relative references are resolved against a Url and not against text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace orvan::url {
namespace {

struct ParseCase {
  const char* input;
  const char* base;           // nullptr: no base
  const char* expected_href;  // nullptr: parsing fails
};

class UrlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, ProducesHref) {
  const ParseCase& c = GetParam();
  std::optional<Url> base;
  if (c.base != nullptr) {
    base = parse(c.base);
    // A broken base stops the case here. Otherwise parse would run without a base, and a row that
    // expects failure could pass for the wrong reason.
    ASSERT_TRUE(base.has_value()) << c.base;
  }
  const std::optional<Url> url = parse(c.input, base ? &*base : nullptr);
  if (c.expected_href == nullptr) {
    // The streamed message is evaluated only when the expectation fails, which means url holds a
    // value, so the dereference is valid there.
    EXPECT_FALSE(url.has_value()) << c.input << " gave " << url->href();
  } else {
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.expected_href) << c.input;
  }
}

const ParseCase kParseCases[] = {
    // Invalid UTF-8 is read as U+FFFD, which is then percent-encoded where allowed.
    {"https://orvan.example/\xFF", nullptr, "https://orvan.example/%EF%BF%BD"},
    {"https://orvan.example/a\xE2\x98", nullptr, "https://orvan.example/a%EF%BF%BD"},
    {"https://orvan.example/?q=\xC3", nullptr, "https://orvan.example/?q=%EF%BF%BD"},
    {"https://orvan.example/#\xC0\xAF", nullptr, "https://orvan.example/#%EF%BF%BD%EF%BF%BD"},
    {"orvan-app:\xED\xA0\x80", nullptr, "orvan-app:%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    // ...but U+FFFD is not allowed in a domain.
    {"https://orvan\xFF.example/", nullptr, nullptr},
    {"https://orvan%FF.example/", nullptr, nullptr},
    // Relative references against the desktop's pages.
    {"../studio", "https://orvan.example/desktop/index.html", "https://orvan.example/studio"},
    {"?tab=2", "https://orvan.example/desktop?x=1#a", "https://orvan.example/desktop?tab=2"},
    {"#top", "https://orvan.example/desktop?x=1", "https://orvan.example/desktop?x=1#top"},
    {"//cdn.orvan.example/app.js", "https://orvan.example/", "https://cdn.orvan.example/app.js"},
    // Hosts: IDNA, IPv4 number forms, IPv6 compression.
    {"https://B\xC3\xBC"
     "cher.Example/",
     nullptr, "https://xn--bcher-kva.example/"},
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/"},
    {"http://4294967296/", nullptr, nullptr},
    {"http://[0:0:0:0:0:0:0:1]:8080/", nullptr, "http://[::1]:8080/"},
    {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
    {"http://[::1.2.3.4]/", nullptr, "http://[::102:304]/"},
    {"http://[1::2::3]/", nullptr, nullptr},
    // Ports: default ports are dropped, out-of-range ports fail.
    {"https://orvan.example:443/", nullptr, "https://orvan.example/"},
    {"https://orvan.example:65536/", nullptr, nullptr},
    {"no-base", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, UrlParse, testing::ValuesIn(kParseCases));

struct OriginCase {
  const char* href;
  const char* origin;
};

class UrlOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(UrlOrigin, Serializes) {
  const std::optional<Url> url = parse(GetParam().href);
  ASSERT_TRUE(url.has_value()) << GetParam().href;
  EXPECT_EQ(url->origin(), GetParam().origin) << GetParam().href;
}

// A blob URL takes its origin from the URL inside it, so one wrapping https yields that origin,
// while one wrapping orvan-app gives "null" like orvan-app itself.
const OriginCase kOriginCases[] = {
    {"https://user:pw@orvan.example:443/a?b#c", "https://orvan.example"},
    {"https://orvan.example:8443/", "https://orvan.example:8443"},
    {"blob:https://orvan.example/1d3c", "https://orvan.example"},
    {"blob:orvan-app://shell/1d3c", "null"},
    {"file:///home/user/a.html", "null"},
    {"orvan-app://shell/desktop", "null"},
    {"data:text/plain,hi", "null"},
};

INSTANTIATE_TEST_SUITE_P(Table, UrlOrigin, testing::ValuesIn(kOriginCases));

}  // namespace
}  // namespace orvan::url
