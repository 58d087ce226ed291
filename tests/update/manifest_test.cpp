/*
 * Checks the path from manifest text to the entry chosen for a machine. read_manifest turns JSON
 * into a value or an error text, check_rfc3339 judges dates on their own, platform_keys lists the
 * keys to try and find_platform picks an entry with them. Most cases are tables of input and
 * expected result, and a failed row prints its input.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "support/result.h"

namespace orvan::update {
namespace {

using test_support::error_of;

// The leading v is dropped from both the parsed version and its text. The field "other" is not
// part of the format and is ignored.
TEST(Manifest, ReadsTheFields) {
  const auto m = read_manifest(R"({
    "version": "v0.4.0", "notes": "Yeni", "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {"linux-x86_64": {"url": "https://u.example/a.zip", "signature": "c2ln"}},
    "other": [1, 2]
  })");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version.to_string(), "0.4.0");
  EXPECT_EQ(m->version_text, "0.4.0");
  EXPECT_EQ(m->notes, "Yeni");
  EXPECT_EQ(m->pub_date, "2026-12-01T10:00:00Z");
  ASSERT_TRUE(m->platforms);
  EXPECT_EQ(m->platforms->at("linux-x86_64").url, "https://u.example/a.zip");
  EXPECT_EQ(m->platforms->at("linux-x86_64").signature, "c2ln");
}

// A url and signature at the top level, without platforms, form the single entry. A null counts as
// an absent field, not as a wrong type.
TEST(Manifest, NameStandsForVersionAndNullsAreAbsent) {
  const auto m = read_manifest(
      R"({"name": "1.2.3", "notes": null, "pub_date": null, "url": "https://u.example/x", "signature": "s"})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version.to_string(), "1.2.3");
  EXPECT_FALSE(m->notes);
  EXPECT_FALSE(m->pub_date);
  EXPECT_FALSE(m->platforms);
  ASSERT_TRUE(m->single);
  EXPECT_EQ(m->single->url, "https://u.example/x");
}

// Each row breaks one thing in an otherwise usable manifest, so the error can be traced to that
// field. The three date rows differ in kind: wrong characters, a day that does not exist, and a
// text that stops before its time zone.
TEST(Manifest, ErrorTexts) {
  struct Case {
    const char* json;
    // Only the beginning is compared, because some texts go on with a detail, as after "invalid
    // value for `version`: ".
    const char* error;  // the beginning of the error text
  };
  const Case cases[] = {
      {R"({"notes": "x", "url": "https://u.example/x", "signature": "s"})",
       "missing field `version`"},
      {R"({"version": 3, "url": "https://u.example/x", "signature": "s"})",
       "invalid type for `version`"},
      {R"({"version": "1.2", "url": "https://u.example/x", "signature": "s"})",
       "invalid value for `version`: "},
      {R"({"version": "1.2.3", "notes": 5, "url": "https://u.example/x", "signature": "s"})",
       "invalid type for `notes`"},
      {R"({"version": "1.2.3", "pub_date": "yesterday", "url": "https://u.example/x", "signature": "s"})",
       "invalid value for `pub_date`: input contains invalid characters"},
      {R"({"version": "1.2.3", "pub_date": "2026-02-30T00:00:00Z", "url": "https://u.example/x", "signature": "s"})",
       "invalid value for `pub_date`: input is out of range"},
      {R"({"version": "1.2.3", "pub_date": "2026-02-03T00:00:00", "url": "https://u.example/x", "signature": "s"})",
       "invalid value for `pub_date`: premature end of input"},
      {R"({"version": "1.2.3", "pub_date": 7, "url": "https://u.example/x", "signature": "s"})",
       "invalid type for `pub_date`"},
      {R"({"version": "1.2.3", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.2.3", "url": "https://u.example/x"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.2.3", "url": "relative/x", "signature": "s"})", "invalid value for `url`"},
      {R"({"version": "1.2.3", "platforms": []})", "invalid type for `platforms`"},
      {R"({"version": "1.2.3", "platforms": {"linux-x86_64": {"signature": "s"}}})",
       "missing field `url`"},
      {R"({"version": "1.2.3", "platforms": {"linux-x86_64": {"url": "https://u.example/x"}}})",
       "missing field `signature`"},
      {R"({"version": "1.2.3", "platforms": {"linux-x86_64": "x"}})", "invalid type for platform"},
      {R"([1])", "invalid type: expected a JSON object"},
  };
  for (const auto& c : cases) {
    const auto m = read_manifest(c.json);
    ASSERT_FALSE(m) << c.json;
    EXPECT_TRUE(m.error().starts_with(c.error)) << c.json << "\n  got: " << m.error();
  }
  // A number beyond a double is the reader's error too, not an exception.
  const auto huge = read_manifest(R"({"version": "1.0.0", "size": 1e1111111})");
  // JSON sets no limit on the exponent, but 1e1111111 does not fit a double. The field is not even
  // one the manifest uses, yet the whole text is refused.
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().find("out_of_range"), std::string::npos) << huge.error();
  const auto broken = read_manifest("{\"version\": ");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

// error_of gives nullopt when there is no error, so that is what an accepted date yields.
TEST(Manifest, Rfc3339) {
  // Lower-case t and z, a space as separator, fractions of a second and second 60, which a leap
  // second needs, are all accepted. 2024 is a leap year, so its 29 February is valid, while the
  // same day in 2023 is refused below.
  const char* const good[] = {"2026-12-15T00:10:23Z", "2026-12-15t00:10:23z",
                              "2026-12-15 00:10:23Z", "2024-02-29T23:59:60.123456+03:00",
                              "2026-01-01T00:00:00-00:30"};
  for (const char* text : good) EXPECT_EQ(error_of(check_rfc3339(text)), std::nullopt) << text;
  struct Case {
    const char* text;
    const char* reason;
  };
  // The reason depends on where reading stops. "+03" ends where a colon is due and is premature;
  // "+03000" has a digit there and is an invalid character. Likewise "23." ends too early, while
  // ".Z" has a letter where a digit must stand.
  const Case bad[] = {
      {"2026-12-15", "premature end of input"},
      {"2026-12-15T00:10:23.", "premature end of input"},
      {"2026-12-15T00:10:23+03", "premature end of input"},
      {"2026-13-01T00:00:00Z", "input is out of range"},
      {"2023-02-29T00:00:00Z", "input is out of range"},
      {"2026-12-15T24:00:00Z", "input is out of range"},
      {"2026-12-15T00:00:00+24:00", "input is out of range"},
      {"2026-12-15T00:00:00ZZ", "trailing input"},
      {"2026/12/15T00:00:00Z", "input contains invalid characters"},
      {"2026-12-15T00:00:00.Z", "input contains invalid characters"},
      {"2026-12-15T00:00:00+03000", "input contains invalid characters"},
  };
  for (const auto& c : bad) EXPECT_EQ(error_of(check_rfc3339(c.text)), c.reason) << c.text;
}

// The most specific key comes first, because the lookup goes by this order. A kind that is
// "unknown" or empty adds no key of its own.
TEST(Manifest, PlatformKeys) {
  EXPECT_EQ(platform_keys("linux", "x86_64", "deb"),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", "unknown"),
            (std::vector<std::string>{"linux-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", ""), (std::vector<std::string>{"linux-x86_64"}));
}

// The order of the keys decides, not the order in the JSON: both lists the general entry first,
// yet a deb installation gets the one ending in -deb.
TEST(Manifest, PlatformLookup) {
  const auto both = read_manifest(R"({"version": "1.0.0", "platforms": {
      "linux-x86_64": {"url": "https://u.example/two", "signature": "2"},
      "linux-x86_64-deb": {"url": "https://u.example/three", "signature": "3"}}})")
                        .value();
  const auto two_only = read_manifest(R"({"version": "1.0.0", "platforms": {
      "linux-x86_64": {"url": "https://u.example/two", "signature": "2"}}})")
                            .value();
  const auto other = read_manifest(R"({"version": "1.0.0", "platforms": {
      "windows-x86_64": {"url": "https://u.example/w", "signature": "w"}}})")
                         .value();
  const auto deb = platform_keys("linux", "x86_64", "deb");
  EXPECT_EQ(find_platform(both, deb)->url, "https://u.example/three");
  // Without an entry for the kind, the lookup falls back to the general key.
  EXPECT_EQ(find_platform(two_only, deb)->url, "https://u.example/two");
  EXPECT_EQ(find_platform(both, platform_keys("linux", "x86_64", "unknown"))->url,
            "https://u.example/two");
  // The error names the keys in the order they were tried; an entry for another system is never
  // used as a substitute.
  EXPECT_EQ(error_of(find_platform(other, deb)),
            "None of the fallback platforms [\"linux-x86_64-deb\", \"linux-x86_64\"] were found in "
            "the response `platforms` object");
  const auto single =
      read_manifest(R"({"version": "1.0.0", "url": "https://u.example/s", "signature": "s"})")
          .value();
  // A single entry names no platform, so it is returned whatever the keys are.
  EXPECT_EQ(find_platform(single, deb)->url, "https://u.example/s");
}

}  // namespace
}  // namespace orvan::update
