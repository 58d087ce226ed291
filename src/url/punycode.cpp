#include "url/punycode.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace orvan::url {

namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 0x80;
constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

uint32_t adapt(uint32_t delta, uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

char encode_digit(uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<uint32_t> decode_digit(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 26);
  return std::nullopt;
}

uint32_t threshold(uint32_t k, uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

struct Insertion {
  uint32_t position;  // among the code points there were once it was inserted
  char32_t code_point;
};

// The string the insertions build, in order. Inserting into the string itself moves all that
// follows each time, quadratic in the label's length (a long label of code points that each go
// in front took minutes). Placed from the last insertion backwards instead, each goes into the
// slot that is position-th among those later ones left free; a Fenwick tree over the free
// slots finds it in log n.
std::u32string place(const std::vector<Insertion>& insertions) {
  const size_t size = insertions.size();
  // free_count[k] (1-based): free slots in (k - lowbit(k), k]; all are free at first.
  std::vector<uint32_t> free_count(size + 1);
  for (size_t k = 1; k <= size; ++k) free_count[k] = static_cast<uint32_t>(k & -k);
  const size_t top = size ? std::bit_floor(size) : 0;
  std::u32string out(size, U'\0');
  for (size_t j = size; j-- > 0;) {
    // The smallest slot with position + 1 free slots up to and including it.
    uint32_t wanted = insertions[j].position + 1;
    size_t slot = 0;
    for (size_t step = top; step != 0; step >>= 1) {
      if (slot + step <= size && free_count[slot + step] < wanted) {
        slot += step;
        wanted -= free_count[slot];
      }
    }
    out[slot] = insertions[j].code_point;  // slot + 1, 1-based
    for (size_t k = slot + 1; k <= size; k += k & -k) --free_count[k];
  }
  return out;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string output;
  for (char32_t c : input) {
    if (c < 0x80) output.push_back(static_cast<char>(c));
  }
  const auto basic_count = static_cast<uint32_t>(output.size());
  uint32_t handled = basic_count;
  if (basic_count > 0) output.push_back('-');
  uint32_t n = kInitialN;
  uint32_t delta = 0;
  uint32_t bias = kInitialBias;
  while (handled < input.size()) {
    uint32_t m = kMax;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        const uint32_t t = threshold(k, bias);
        if (q < t) break;
        output.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      output.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic_count);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return output;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::vector<Insertion> insertions;
  size_t start = 0;
  const size_t last_delimiter = input.rfind('-');
  if (last_delimiter != std::string_view::npos) {
    for (size_t i = 0; i < last_delimiter; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80) return std::nullopt;
      insertions.push_back(
          {static_cast<uint32_t>(i), static_cast<char32_t>(static_cast<unsigned char>(input[i]))});
    }
    start = last_delimiter + 1;
  }
  uint32_t n = kInitialN;
  uint32_t i = 0;
  uint32_t bias = kInitialBias;
  for (size_t pos = start; pos < input.size();) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (pos >= input.size()) return std::nullopt;
      const std::optional<uint32_t> digit = decode_digit(input[pos++]);
      if (!digit) return std::nullopt;
      if (*digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto length = static_cast<uint32_t>(insertions.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMax - n) return std::nullopt;
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    insertions.push_back({i, static_cast<char32_t>(n)});
    ++i;
  }
  return place(insertions);
}

}  // namespace orvan::url
