#pragma once

// Percent-encode sets and percent-encoding/decoding from the URL Standard.

#include <string>
#include <string_view>

namespace orvan::url {

// Each set contains the previous one's code points, plus its own.
enum class EncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

bool in_encode_set(char32_t cp, EncodeSet set);

// Appends `cp` to `out`, as %XX bytes of its UTF-8 form when it is in `set`.
void append_percent_encoded(std::string& out, char32_t cp, EncodeSet set);

// UTF-8 input; invalid sequences are encoded as U+FFFD. With `space_as_plus`, U+0020
// becomes "+" (application/x-www-form-urlencoded).
std::string percent_encode(std::string_view utf8, EncodeSet set, bool space_as_plus = false);

// Byte-wise: "%XX" with two hex digits becomes that byte; anything else is kept.
std::string percent_decode(std::string_view input);

}  // namespace orvan::url
