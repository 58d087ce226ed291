#pragma once

// Access-rule patterns: a small subset of URLPattern.
//
//   scheme "://" hostpattern [":" port] [pathpattern]
//
// "*" in the host or path pattern matches any run of characters (including "." and
// "/"). Without a port the URL must use its scheme's default port; without a path
// pattern the URL's path must be exactly "/". Query, fragment and credentials are not
// constrained.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace orvan::url {

class OriginPattern {
 public:
  // nullopt when `text` is not of the form above.
  static std::optional<OriginPattern> parse(std::string_view text);

  bool matches(const Url& url) const;
  // Parses `href` first; an unparseable href never matches.
  bool matches(std::string_view href) const;

 private:
  OriginPattern() = default;

  std::string scheme_;
  std::string host_;                 // lower-case ASCII, may contain "*"
  std::optional<uint16_t> port_;     // absent: the scheme's default port
  std::optional<std::string> path_;  // percent-encoded as URL paths are; may contain "*"
};

// True when `text` matches `pattern`, where "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orvan::url
