/*
 * Pins down how release versions are read and ordered, which decides whether an update is offered.
 * Texts go through parse_version, and the parsed values then go to to_string, compare or is_newer.
 * Reading is strict except for leading lower-case v letters, which are dropped.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

namespace orvan::update {
namespace {

TEST(Semver, ReadsVersionsAndIgnoresLeadingVs) {
  struct Case {
    const char* text;
    const char* normalised;
  };
  // The last entry is the largest 64-bit unsigned number, 2^64 - 1; one more is among the refused
  // texts below, so a part that overflows is an error and does not wrap.
  const Case cases[] = {
      {"0.3.0", "0.3.0"},
      {"v0.3.1", "0.3.1"},
      {"vvv1.2.3", "1.2.3"},
      {"1.0.0-alpha.1", "1.0.0-alpha.1"},
      {"1.0.0-0.3.7+build.5", "1.0.0-0.3.7+build.5"},
      {"1.0.0+20130313144700", "1.0.0+20130313144700"},
      {"1.0.0-x-y.z--", "1.0.0-x-y.z--"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& c : cases) {
    const auto v = parse_version(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(v->to_string(), c.normalised) << c.text;
  }
}

TEST(Semver, RefusesMalformedVersions) {
  // Leading zeros are refused in the three numbers and in a numeric pre-release part such as 01.
  // An upper-case V is not dropped like a lower-case one.
  const char* const bad[] = {
      "",
      "v",
      "1",
      "1.2",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2.3-",
      "1.2.3-a..b",
      "1.2.3-01",
      "1.2.3+",
      "1.2.3+a..b",
      " 1.2.3",
      "1.2.3 ",
      "1.2.x",
      "-1.2.3",
      "1.2.3-ä",
      "18446744073709551616.0.0",
      "V1.2.3",
      "1..3",
      "../../etc",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
}

TEST(Semver, PrecedenceOrder) {
  // Each is lower than the next.
  const char* const ordered[] = {
      "0.2.9",      "0.3.0-alpha",  "0.3.0-alpha.1", "0.3.0-alpha.beta",
      "0.3.0-beta", "0.3.0-beta.2", "0.3.0-beta.11", "0.3.0-rc.1",
      "0.3.0",      "0.3.1",        "0.10.0",        "1.0.0",
      "2.0.0",      "10.0.0",
  };
  // Comparing neighbours in both directions is enough if the order is transitive. Numeric parts
  // compare as numbers: beta.2 comes before beta.11, and 0.3.1 before 0.10.0, where a text
  // comparison would reverse both.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = parse_version(ordered[i]).value();
    const auto b = parse_version(ordered[i + 1]).value();
    EXPECT_TRUE(compare(a, b) < 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_TRUE(compare(b, a) > 0) << ordered[i + 1] << " > " << ordered[i];
    EXPECT_TRUE(compare(a, a) == 0) << ordered[i];
  }
}

TEST(Semver, NewerOnlyWhenGreaterBuildMetadataIgnored) {
  const auto current = parse_version("0.3.0").value();
  struct Case {
    const char* release;
    bool newer;
  };
  // 0.3.1-alpha ranks below 0.3.1 but above 0.3.0, so it counts as newer; 0.3.0-rc.1 ranks below
  // 0.3.0 and does not.
  const Case cases[] = {
      {"v0.3.1", true},  {"0.4.0", true},          {"1.0.0", true},   {"0.3.0", false},
      {"v0.3.0", false}, {"0.3.0+build.9", false}, {"0.2.99", false}, {"0.3.0-rc.1", false},
      {"0.0.1", false},  {"0.3.1-alpha", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer(parse_version(c.release).value(), current), c.newer) << c.release;
  }
}

}  // namespace
}  // namespace orvan::update
