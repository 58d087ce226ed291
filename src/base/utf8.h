// UTF-8 decoding and encoding shared by the URL parser, the log and the settings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvan::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t scalar;     // U+FFFD when the sequence is ill-formed
  std::size_t length;  // bytes taken: the sequence, or its maximal ill-formed subpart (at least 1)
  bool valid;
};

// Decodes the sequence that starts at `text[pos]` (`pos` < size).
Decoded decode_at(std::string_view text, std::size_t pos);

// Each maximal ill-formed subsequence becomes one U+FFFD.
std::u32string decode(std::string_view text);

// Surrogates and values past U+10FFFF are written as U+FFFD.
void append(std::string& out, char32_t scalar);
std::string encode(std::u32string_view text);

// The first `n` Unicode scalar values of `text`, never cutting a character in two. Each byte
// that does not begin a valid sequence counts as one unit of its own.
std::string first_scalars(std::string_view text, std::size_t n);

}  // namespace orvan::utf8
