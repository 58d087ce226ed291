// application/x-www-form-urlencoded parsing and serialisation (URL Standard).

#include <algorithm>

#include "url/percent_encoding.h"
#include "url/unicode.h"
#include "url/url.h"

namespace orvan::url {

namespace {

// Plus signs become spaces before percent-decoding, never after, so an encoded plus survives:
// "a+b%2Bc" gives "a b+c".
std::string decode_form_part(std::string_view bytes) {
  std::string part(bytes);
  std::replace(part.begin(), part.end(), '+', ' ');
  // Percent-decoding can produce invalid UTF-8; that becomes U+FFFD.
  return utf8::encode(utf8::decode(percent_decode(part)));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  size_t start = 0;
  // The bound includes input.size() so that a last sequence is handled like the others. After "a&"
  // the final round sees an empty sequence and skips it, and an empty input yields no tuples.
  while (start <= input.size()) {
    size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view sequence = input.substr(start, end - start);
    start = end + 1;
    if (sequence.empty()) continue;
    // Only the first "=" splits, so "a=b=c" gives "a" and "b=c". Without one, substr(0, npos)
    // takes the whole sequence as the name.
    const size_t equals = sequence.find('=');
    const std::string_view name = sequence.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
    output.emplace_back(decode_form_part(name), decode_form_part(value));
  }
  return output;
}

std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& tuples) {
  std::string output;
  for (const auto& [name, value] : tuples) {
    // Comparing addresses, not contents, finds the first tuple even when names repeat.
    if (&name != &tuples.front().first) output.push_back('&');
    output += percent_encode(name, EncodeSet::kFormUrlencoded, /*space_as_plus=*/true);
    output.push_back('=');
    output += percent_encode(value, EncodeSet::kFormUrlencoded, /*space_as_plus=*/true);
  }
  return output;
}

}  // namespace orvan::url
