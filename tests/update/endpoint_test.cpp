/*
 * Checks how fill_endpoint puts the version, operating system, architecture and bundle kind into a
 * URL template, with a table of inputs and exact outputs and then a case for the kind "unknown".
 */
#include "update/endpoint.h"

#include <gtest/gtest.h>

namespace orvan::update {
namespace {

// The two spellings of a brace may be mixed, so %7B%7Barch}} still gives x86_64. With three braces
// the inner pair counts: {{{arch}}} becomes {x86_64}.
TEST(Endpoint, ReplacesPlainAndPercentEncodedPlaceholders) {
  const EndpointValues values{"0.3.0", "linux", "x86_64", "deb"};
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"https://ai.orvan.example/updates/latest.json",
       "https://ai.orvan.example/updates/latest.json"},
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}",
       "https://u.example/linux/x86_64/0.3.0?k=deb"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D",
       "https://u.example/linux/x86_64/0.3.0"},
      {"https://u.example/{{target}}{{target}}", "https://u.example/linuxlinux"},
      // Unknown names and unbalanced braces stay as they are.
      {"https://u.example/{{os}}/{{target}/{target}}/{{{arch}}}",
       "https://u.example/{{os}}/{{target}/{target}}/{x86_64}"},
      {"https://u.example/%7B%7Barch}}", "https://u.example/x86_64"},
      {"{{", "{{"},
      {"%7B%7B", "%7B%7B"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_endpoint(c.in, values), c.out) << c.in;
}

// The kind "unknown" goes into the URL as a word, although platform_keys makes no key from it.
TEST(Endpoint, UnknownKindIsSpelledOut) {
  const EndpointValues values{"1.0.0", "linux", "x86_64", "unknown"};
  EXPECT_EQ(fill_endpoint("https://u.example/{{bundle_type}}", values),
            "https://u.example/unknown");
}

}  // namespace
}  // namespace orvan::update
