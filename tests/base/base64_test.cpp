/*
 * Checks encode() against fixed pairs: inputs of zero to six bytes cover both padding lengths,
 * while high bytes and a leading NUL show that raw bytes survive unsigned and uncut.
 */
#include "base/base64.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace orvan::base64 {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndHighBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      {std::string("\0\x10\x83", 3), "ABCD"},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(encode(bytes), encoded) << bytes;
}

}  // namespace
}  // namespace orvan::base64
