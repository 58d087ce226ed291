#pragma once

// Host parsing and serialisation from the URL Standard. Hosts are kept in their
// serialised form: a domain, "[v6]", a dotted IPv4 address, an opaque host or "".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::url {

using Ipv6Address = std::array<uint16_t, 8>;

// `input` is UTF-8. `is_opaque` is true for hosts of non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

std::optional<uint32_t> parse_ipv4(std::string_view input);
std::optional<Ipv6Address> parse_ipv6(std::u32string_view input);

std::string serialize_ipv4(uint32_t address);
// Without the surrounding brackets.
std::string serialize_ipv6(const Ipv6Address& address);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace orvan::url
