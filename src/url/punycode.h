#pragma once

// Punycode (RFC 3492), as used by "xn--" labels. No length limits are applied: the
// URL Standard runs UTS #46 with VerifyDnsLength off.

#include <optional>
#include <string>
#include <string_view>

namespace orvan::url {

// Encodes code points to the Punycode string (without the "xn--" prefix).
std::optional<std::string> punycode_encode(std::u32string_view input);

// Decodes a Punycode string (without "xn--"); nullopt when it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace orvan::url
