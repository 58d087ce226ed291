// Origin patterns and their matching.
//
// Input: a pattern, a NUL byte, a URL text.
//
// Invariants: a pattern matches a parsed URL exactly when it matches that URL's serialisation;
// for a URL of a special scheme with a host, the pattern made of its origin parses and matches
// it exactly when its path is "/", and the pattern made of its origin and path always matches
// it; any text matches itself as a glob, and "*" matches everything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "url/origin_pattern.h"
#include "url/url.h"

namespace {

using orvan::url::OriginPattern;
using orvan::url::Url;

void check_patterns_of(const Url& url) {
  const std::string href = url.href();
  if (!url.is_special() || url.scheme() == "file" || !url.host_value() ||
      href.find('*') != std::string::npos) {
    return;
  }
  const std::string origin = url.origin();
  const std::optional<OriginPattern> of_origin = OriginPattern::parse(origin);
  if (!of_origin) orvan::fuzz::violated("a URL's origin is a pattern", origin, href);
  if (of_origin->matches(url) != (url.pathname() == "/")) {
    orvan::fuzz::violated("the origin pattern matches the root path only", origin, href);
  }
  const std::string with_path = origin + url.pathname();
  const std::optional<OriginPattern> of_path = OriginPattern::parse(with_path);
  if (!of_path) orvan::fuzz::violated("origin and path are a pattern", with_path, href);
  if (!of_path->matches(url)) {
    orvan::fuzz::violated("origin and path match their URL", with_path, href);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = orvan::fuzz::fields(data, size);
  const std::string_view pattern_text = fields[0];
  if (!orvan::url::glob_match(pattern_text, pattern_text) ||
      !orvan::url::glob_match("*", pattern_text)) {
    orvan::fuzz::violated("a text matches itself and \"*\"", pattern_text, pattern_text);
  }

  const std::optional<Url> url =
      fields.size() > 1 ? orvan::url::parse(fields[1]) : std::optional<Url>();
  if (url) check_patterns_of(*url);

  const std::optional<OriginPattern> pattern = OriginPattern::parse(pattern_text);
  if (!pattern) return 0;
  if (url && pattern->matches(*url) != pattern->matches(url->href())) {
    orvan::fuzz::violated("matching a URL and its serialisation agree", pattern_text, url->href());
  }
  if (fields.size() > 1) {
    // Matching the raw text parses it first: the same answer as for the parsed URL.
    if (pattern->matches(fields[1]) != (url && pattern->matches(*url))) {
      orvan::fuzz::violated("matching text and parsed URL agree", pattern_text, fields[1]);
    }
  }
  return 0;
}
