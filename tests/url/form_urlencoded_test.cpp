#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "url/url.h"

namespace orvan::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
  const char* input;
  Pairs expected;
};

class FormUrlencodedParse : public testing::TestWithParam<ParseCase> {};

TEST_P(FormUrlencodedParse, ProducesPairs) {
  EXPECT_EQ(parse_form_urlencoded(GetParam().input), GetParam().expected) << GetParam().input;
}

const ParseCase kParseCases[] = {
    {"", {}},
    {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
    // "+" is a space, but an encoded plus stays a plus.
    {"a+b=c+d", {{"a b", "c d"}}},
    {"q=1%2B1", {{"q", "1+1"}}},
    {"a=%20%3D%26", {{"a", " =&"}}},
    // Empty sequences are dropped; a name without "=" has an empty value.
    {"a&&b=", {{"a", ""}, {"b", ""}}},
    {"&&&", {}},
    {"=x", {{"", "x"}}},
    {"=", {{"", ""}}},
    // Only the first "=" separates.
    {"a=b=c", {{"a", "b=c"}}},
    // Malformed escapes are kept as they are.
    {"%zz=%4&%", {{"%zz", "%4"}, {"%", ""}}},
    // Decoded bytes are UTF-8; invalid sequences become U+FFFD.
    {"%C3%A9=%E2%98%83", {{"\xC3\xA9", "\xE2\x98\x83"}}},
    {"x=%FF", {{"x", "\xEF\xBF\xBD"}}},
    {"session=abc&tab=studio", {{"session", "abc"}, {"tab", "studio"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, FormUrlencodedParse, testing::ValuesIn(kParseCases));

struct SerializeCase {
  Pairs input;
  const char* expected;
};

class FormUrlencodedSerialize : public testing::TestWithParam<SerializeCase> {};

TEST_P(FormUrlencodedSerialize, ProducesText) {
  EXPECT_EQ(serialize_form_urlencoded(GetParam().input), GetParam().expected);
}

const SerializeCase kSerializeCases[] = {
    {{}, ""},
    {{{"a", "b"}, {"c", "d"}}, "a=b&c=d"},
    {{{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
    {{{"", ""}}, "="},
    {{{"", ""}, {"", ""}}, "=&="},
    // Only *-._ and alphanumerics stay as they are.
    {{{"k", "*-._~!'()+"}}, "k=*-._%7E%21%27%28%29%2B"},
    {{{"\xC3\xA9", "\xE2\x98\x83"}}, "%C3%A9=%E2%98%83"},
};

INSTANTIATE_TEST_SUITE_P(Table, FormUrlencodedSerialize, testing::ValuesIn(kSerializeCases));

TEST(FormUrlencoded, SerializedPairsParseBack) {
  const Pairs pairs = {{"a b", "1+1=2"}, {"&", "%"}, {"", "x"}, {"\xE2\x98\x83", ""}};
  EXPECT_EQ(parse_form_urlencoded(serialize_form_urlencoded(pairs)), pairs);
}

}  // namespace
}  // namespace orvan::url
