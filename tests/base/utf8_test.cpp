/*
 * Checks cutting, decoding and encoding of UTF-8, above all on ill-formed bytes. Cutting keeps the
 * input bytes as they are and counts each byte of a broken sequence as one unit. Decoding instead
 * puts one U+FFFD in place of each maximal ill-formed subpart, so the two can count the same
 * broken text differently: a truncated "\xF0\x9F\x99" is three units to first_scalars() but one
 * replacement to decode(). Encoding writes U+FFFD for values that are no scalar.
 */
#include "base/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace orvan::utf8 {
namespace {

struct ScalarsCase {
  std::string name;
  std::string text;
  // Counts scalar values, not bytes; a byte that belongs to no valid sequence counts as one. It
  // may be zero or go beyond the end of the text.
  std::size_t n;
  std::string expected;
};

class FirstScalars : public testing::TestWithParam<ScalarsCase> {};

// The result is a prefix of the input bytes: nothing is replaced or repaired, so an invalid byte
// inside the first n units comes back unchanged.
TEST_P(FirstScalars, Table) {
  EXPECT_EQ(first_scalars(GetParam().text, GetParam().n), GetParam().expected);
}

// Repeats whole units, so a multi-byte letter is never split: 300 times the two-byte "ş" is
// exactly 600 bytes. A cut that counted bytes would stop after 150 letters.
std::string repeated(const std::string& unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The closing lambda turns the name field into the test's name, so names must be unique and made
// of letters, digits and underscores. Some literals are split because a hex escape takes in every
// hex digit after it: "\x82" directly followed by "b" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstScalars,
    testing::Values(ScalarsCase{"ascii", "hello", 3, "hel"}, ScalarsCase{"zero", "hello", 0, ""},
                    ScalarsCase{"empty", "", 5, ""},
                    ScalarsCase{"n_beyond_text", "hello", 99, "hello"},
                    // 301 letters "ş" (two bytes each): 300 letters are 600 bytes.
                    ScalarsCase{"two_byte_letters", repeated("\xC5\x9F", 301), 300,
                                repeated("\xC5\x9F", 300)},
                    ScalarsCase{"three_byte",
                                "\xE2\x82\xAC"
                                "x",
                                1, "\xE2\x82\xAC"},
                    ScalarsCase{"emoji_whole",
                                "a\xF0\x9F\x99\x82"
                                "b",
                                2, "a\xF0\x9F\x99\x82"},
                    ScalarsCase{"before_emoji",
                                "a\xF0\x9F\x99\x82"
                                "b",
                                1, "a"},
                    ScalarsCase{"invalid_byte_is_one_unit",
                                "\xFF"
                                "ab",
                                2,
                                "\xFF"
                                "a"},
                    ScalarsCase{"lone_lead_byte",
                                "\xC5"
                                "a",
                                1, "\xC5"},
                    ScalarsCase{"overlong_is_two_units",
                                "\xC0\xAF"
                                "x",
                                2, "\xC0\xAF"},
                    ScalarsCase{"surrogate_is_three_units",
                                "\xED\xA0\x80"
                                "z",
                                3, "\xED\xA0\x80"},
                    ScalarsCase{"above_max_is_four_units",
                                "\xF4\x90\x80\x80"
                                "z",
                                1, "\xF4"},
                    ScalarsCase{"truncated_at_end", "ab\xF0\x9F\x99", 3, "ab\xF0"},
                    ScalarsCase{"truncated_all", "ab\xF0\x9F\x99", 10, "ab\xF0\x9F\x99"}),
    [](const auto& info) { return info.param.name; });

// The number of replacements depends on where a sequence fails. "\xE2\x82" is a valid start cut
// short and gives one U+FFFD, while "\xED\xA0\x80" already fails at its second byte, so each of
// its three bytes gives its own.
TEST(Utf8Decode, ReplacesEachMaximalIllFormedSubpartOnce) {
  const struct {
    std::string text;
    std::u32string scalars;
  } cases[] = {
      {"a\xC5\x9F", U"a\u015F"},
      {"\xF0\x9F\x99\x82", U"\U0001F642"},
      {"\xFF", U"\uFFFD"},
      // A truncated sequence is one subpart; the byte that broke it starts anew.
      {"\xE2\x82x", U"\uFFFDx"},
      {"\xF0\x9F\x99", U"\uFFFD"},
      // Overlong forms and surrogates fail at their second byte: one replacement per byte.
      {"\xC0\xAF", U"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.scalars) << c.text;
}

TEST(Utf8Encode, WritesReplacementForWhatIsNoScalarValue) {
  EXPECT_EQ(encode(U"\u00E7\U0001F642"), "\xC3\xA7\xF0\x9F\x99\x82");
  // append() adds to the end of the string it is given, so both results gather here in order.
  std::string out;
  // 0xD800 is the first surrogate and 0x110000 is one past the highest code point, 0x10FFFF.
  // Neither can be encoded, so each becomes the three bytes EF BF BD of U+FFFD.
  append(out, 0xD800);
  append(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvan::utf8
