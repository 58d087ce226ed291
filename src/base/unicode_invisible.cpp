#include "base/unicode_invisible.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace orvan::unicode {
namespace {

constexpr std::pair<char32_t, char32_t> kRanges[] = {
#include "unicode_invisible_ranges.inc"
};

}  // namespace

bool invisible(char32_t c) {
  // The first range that does not end before `c`.
  const auto* it = std::lower_bound(std::begin(kRanges), std::end(kRanges), c,
                                    [](const auto& range, char32_t v) { return range.second < v; });
  return it != std::end(kRanges) && it->first <= c;
}

}  // namespace orvan::unicode
