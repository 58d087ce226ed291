#pragma once

// The URL Standard's "domain to ASCII" with beStrict = false.

#include <optional>
#include <string>
#include <string_view>

namespace orvan::url {

// `domain` is UTF-8. Returns the lower-case ASCII form, or nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvan::url
