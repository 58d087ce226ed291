// Semantic versions: reading and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvan::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers between "-" and "+"
  std::vector<std::string> build;        // identifiers after "+"; no part in precedence

  // "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; holds only digits, letters, "-", "." and "+".
  std::string to_string() const;
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; any leading "v" characters are ignored.
Result<Version> parse_version(std::string_view text);

// Precedence order: build metadata is ignored; a pre-release sorts before its release.
std::strong_ordering compare(const Version& a, const Version& b);

// Whether `release` is strictly greater than `current` (equal or lower is never an update).
inline bool is_newer(const Version& release, const Version& current) {
  return compare(release, current) == std::strong_ordering::greater;
}

}  // namespace orvan::update
