/*
 * Converts between UTF-8 bytes and Unicode scalar values. Decoding goes through one function that
 * checks a single sequence and reports how many bytes it took, so callers walk the text by adding
 * that length. Encoding appends one scalar at a time. Ill-formed input never fails; it becomes
 * U+FFFD or, when a prefix is cut, is kept byte by byte.
 */
#include "base/utf8.h"

namespace orvan::utf8 {

Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t need = 0;
  char32_t scalar = 0;
  // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF up
  // front, so a bad sequence is one maximal ill-formed subpart.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    const unsigned char lo = k == 0 ? low : 0x80;
    const unsigned char hi = k == 0 ? high : 0xBF;
    // The offending byte is not taken, so it is decoded next: E2 82 41 gives one U+FFFD of length
    // 2, then "A".
    if (i >= text.size() || byte(i) < lo || byte(i) > hi) return {kReplacement, i - pos, false};
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
    scalar = (scalar << 6) | (byte(i) & 0x3F);
  }
  return {scalar, i - pos, true};
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  // Each scalar takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    out.push_back(d.scalar);
    i += d.length;
  }
  return out;
}

void append(std::string& out, char32_t scalar) {
  // The replacement comes before the length is chosen, so U+FFFD is written in its three-byte
  // form.
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = kReplacement;
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    // U+20AC splits into 2, 02 and 2C, written as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t scalar : text) append(out, scalar);
  return out;
}

std::string first_scalars(std::string_view text, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t count = 0; count < n && end < text.size(); ++count) {
    const Decoded d = decode_at(text, end);
    // Ill-formed bytes count singly here, unlike in decode: E2 82 41 is three units, though decode
    // makes two scalars of it.
    end += d.valid ? d.length : 1;
  }
  return std::string(text.substr(0, end));
}

}  // namespace orvan::utf8
