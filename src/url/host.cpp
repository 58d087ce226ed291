/*
 * Turns the host text of a URL into its one serialised form, or refuses it with nullopt.
 * parse_host picks the route: bracketed text goes through the IPv6 parser and serialiser, an
 * opaque host is only checked and percent-encoded, and anything else is percent-decoded and mapped
 * to an ASCII domain. A domain whose last label looks numeric must then parse as IPv4, so
 * different spellings of an address end up as the same string.
 */
#include "url/host.h"

#include <vector>

#include "url/idna.h"
#include "url/percent_encoding.h"
#include "url/unicode.h"

namespace orvan::url {

namespace {

// Returns at least one part, which callers rely on when they use back(): "" gives one empty part
// and "a." gives "a" and "". The parts are views, so the text behind `input` must outlive them.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Any value above this cannot be a valid address part, so parsing stops growing there.
constexpr uint64_t kNumberCap = uint64_t{1} << 40;

std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // "0" and "0x" have nothing left after their prefix and count as zero.
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char c : input) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    // A digit outside the radix fails the whole number, so "08" is refused as octal and not read
    // as decimal.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Clamping keeps the next multiplication far below 64 bits, while the cap still exceeds the
    // largest limit in parse_ipv4 (2^32). The loop goes on, so a bad digit later in a long number
    // is still noticed.
    if (value > kNumberCap) value = kNumberCap;
  }
  return value;
}

bool ends_in_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

// Escapes are not decoded here, and "%" is not a forbidden host code point, so existing ones pass
// through. Empty input gives an empty host.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  const std::u32string code_points = utf8::decode(input);
  std::string out;
  for (char32_t c : code_points) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
    append_percent_encoded(out, c, EncodeSet::kC0Control);
  }
  return out;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case U'\t':
    case U'\n':
    case U'\r':
    case U' ':
    case U'#':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'@':
    case U'[':
    case U'\\':
    case U']':
    case U'^':
    case U'|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // "%" is forbidden in domains because parse_host has already decoded them once; one that remains
  // is not an escape.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // One trailing dot is tolerated. "1.2.3.4.." still has an empty part left, which
  // parse_ipv4_number refuses.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    const std::optional<uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes the earlier ones leave: with n numbers it has 5 - n bytes.
  // "127.1" allows a last number below 2^24 and gives 127 * 2^24 + 1, which is 127.0.0.1. There
  // are one to four numbers here, so the shift stays between 8 and 32.
  const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return static_cast<uint32_t>(address);
}

std::optional<Ipv6Address> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  // Past the end this yields a value that is no digit, colon or dot, so the lookahead below needs
  // no bounds checks.
  const auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };
  const auto hex = [](char32_t c) -> uint16_t {
    if (c <= U'9') return static_cast<uint16_t>(c - U'0');
    return static_cast<uint16_t>(ascii_lower(c) - U'a' + 10);
  };

  if (at(pointer) == U':') {
    if (at(pointer + 1) != U':') return std::nullopt;
    pointer += 2;
    // "::" takes up one piece itself, and `compress` marks the piece after it, where the pieces to
    // be moved to the end begin.
    ++piece_index;
    compress = piece_index;
  }
  while (pointer < input.size()) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == U':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    uint16_t value = 0;
    size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = static_cast<uint16_t>(value * 0x10 + hex(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == U'.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal are the first decimal number of an embedded IPv4
      // address, so they are read again. That address fills two pieces, hence the index limit of
      // 6.
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (pointer < input.size()) {
        std::optional<int> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == U'.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const int number = static_cast<int>(at(pointer) - U'0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two decimal numbers share one piece: 192 and 168 give 192 * 256 + 168, or 0xC0A8.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == U':') {
      ++pointer;
      // A single colon may not end the address. For "1::" the second colon is still there and is
      // handled at the top of the loop.
      if (pointer >= input.size()) return std::nullopt;
    } else if (pointer < input.size()) {
      return std::nullopt;
    }
    address[piece_index] = value;
    ++piece_index;
  }
  // Pieces read after "::" are moved to the end, last one first, leaving the zeros in the gap. For
  // "1::2", `compress` is 2 and the 2 sits in piece 2; one swap takes it to piece 7.
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is compressed to "::".
  std::optional<size_t> compress;
  // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps the
  // earlier of two equal runs.
  size_t best_length = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHexLower[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress && *compress == i) {
      // The piece before the run has already written one colon, so only a run at the very start
      // needs both.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    uint16_t value = address[i];
    // The body runs at least once so that a zero piece prints as "0".
    do {
      piece.insert(piece.begin(), kHexLower[value & 0xF]);
      value = static_cast<uint16_t>(value >> 4);
    } while (value != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const std::optional<Ipv6Address> address =
        parse_ipv6(utf8::decode(input.substr(1, input.size() - 2)));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (is_opaque) return parse_opaque_host(input);
  const std::string domain = utf8::encode(utf8::decode(percent_decode(input)));
  std::optional<std::string> ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  if (ends_in_number(*ascii_domain)) {
    const std::optional<uint32_t> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace orvan::url
