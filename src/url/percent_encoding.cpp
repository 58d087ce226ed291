/*
 * Percent-encodes and decodes text, choosing what to encode by sets of code points. The sets form
 * chains: each lists just its own additions, and a membership test walks from a set up through its
 * ancestors. Encoding turns UTF-8 into code points, tests them against the set and writes the
 * matching ones as %XX per UTF-8 byte. Decoding works on bytes and uses no set.
 */
#include "url/percent_encoding.h"

#include "url/unicode.h"

namespace orvan::url {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes both letter cases; -1 marks a non-digit, which percent_decode tests for before combining
// the digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool in_own_part(char32_t c, EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control:
      return c <= 0x1F || c > 0x7E;
    case EncodeSet::kFragment:
      return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case EncodeSet::kQuery:
      return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
    case EncodeSet::kSpecialQuery:
      return c == U'\'';
    case EncodeSet::kPath:
      return c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}';
    case EncodeSet::kUserinfo:
      return c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
             (c >= U'[' && c <= U'^') || c == U'|';
    case EncodeSet::kComponent:
      // The range $ to & takes in %, which no set further up the chain holds: kUserinfo leaves %41
      // as it is, while kComponent turns it into %2541.
      return (c >= U'$' && c <= U'&') || c == U'+' || c == U',';
    case EncodeSet::kFormUrlencoded:
      return c == U'!' || (c >= U'\'' && c <= U')') || c == U'~';
  }
  return false;
}

// The set each one extends; the fragment set is not part of the query chain.
bool has_parent(EncodeSet set, EncodeSet& parent) {
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
    case EncodeSet::kQuery:
      parent = EncodeSet::kC0Control;
      return true;
    case EncodeSet::kSpecialQuery:
    case EncodeSet::kPath:
      parent = EncodeSet::kQuery;
      return true;
    case EncodeSet::kUserinfo:
      parent = EncodeSet::kPath;
      return true;
    case EncodeSet::kComponent:
      parent = EncodeSet::kUserinfo;
      return true;
    case EncodeSet::kFormUrlencoded:
      parent = EncodeSet::kComponent;
      return true;
  }
  return false;
}

}  // namespace

bool in_encode_set(char32_t cp, EncodeSet set) {
  for (;;) {
    if (in_own_part(cp, set)) return true;
    // The first parameter is a copy, so set can be overwritten in place. For # in kUserinfo the
    // walk goes to kPath, then kQuery, and ends with true.
    if (!has_parent(set, set)) return false;
  }
}

void append_percent_encoded(std::string& out, char32_t cp, EncodeSet set) {
  if (!in_encode_set(cp, set)) {
    utf8::append(out, cp);
    return;
  }
  std::string bytes;
  utf8::append(bytes, cp);
  // Unsigned, so the shift gives an index from 0 to 15: U+00E9 is C3 A9 and becomes %C3%A9.
  for (unsigned char byte : bytes) {
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
}

std::string percent_encode(std::string_view utf8, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t cp : utf8::decode(utf8)) {
    if (space_as_plus && cp == U' ') {
      out.push_back('+');
    } else {
      append_percent_encoded(out, cp, set);
    }
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input, so a trailing % or %4 is copied as it stands. Output
    // isn't scanned again: %2541 gives %41.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace orvan::url
