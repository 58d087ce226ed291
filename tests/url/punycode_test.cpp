#include "url/punycode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "url/url.h"

namespace orvan::url {
namespace {

TEST(Punycode, DecodesAndEncodesLabels) {
  const struct {
    std::u32string decoded;
    std::string encoded;
  } cases[] = {
      {U"bücher", "bcher-kva"},
      {U"münchen", "mnchen-3ya"},
      {U"ü", "tda"},
      {U"çay-demlik", "ay-demlik-p3a"},
      // Later code points in front of earlier ones, and in between them.
      {U"\u00f2\u00f1\u00f0", "hdabc"},
      {U"a\u00e9b\u00e8c\u00e9", "abc-7ladd"},
      {U"中文", "fiq228c"},
      {U"\U0001F600x", "x-iv3s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(punycode_decode(c.encoded), c.decoded) << c.encoded;
    EXPECT_EQ(punycode_encode(c.decoded), c.encoded) << c.encoded;
  }
  for (const char* bad : {"bcher-kv", "ü-tda", "bcher-kva!", "99999999999"}) {
    EXPECT_EQ(punycode_decode(bad), std::nullopt) << bad;
  }
}

// 500,000 basic code points and 500,000 insertions of U+0080, each one after the one before
// and so in front of all the basic ones: inserting into the string itself took minutes.
TEST(Punycode, AMegabyteLabelDecodesWithinADeadline) {
  constexpr size_t kHalf = 500'000;
  const std::string label = std::string(kHalf, 'x') + "-" + std::string(kHalf, 'a');
  const auto start = std::chrono::steady_clock::now();

  const std::optional<std::u32string> decoded = punycode_decode(label);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, std::u32string(kHalf, U'\u0080') + std::u32string(kHalf, U'x'));
  // Its host is no valid domain, and the parser says so as quickly.
  EXPECT_EQ(parse("http://\u00e9.xn--" + label + "/"), std::nullopt);

  // Generous: only a hang or the quadratic time comes near it, sanitizer builds included.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace orvan::url
