#pragma once

// UTF-8 <-> code point helpers used by the URL parser.

#include <string>
#include <string_view>

namespace orvan::url {

// Decodes UTF-8; each maximal ill-formed subsequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of `cp` to `out`. Surrogates and values past U+10FFFF are
// written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

std::string encode_utf8(std::u32string_view text);

constexpr bool is_ascii_alpha(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr char32_t ascii_lower(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

std::string ascii_lowercase(std::string_view text);

}  // namespace orvan::url
