// Splits a fuzz input into the fields a target reads: the bytes between NUL bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace orvan::fuzz {

inline std::vector<std::string_view> fields(const uint8_t* data, size_t size) {
  std::vector<std::string_view> out;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (true) {
    const size_t nul = rest.find('\0');
    out.push_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) return out;
    rest.remove_prefix(nul + 1);
  }
}

// An invariant that does not hold: print both sides and stop, so libFuzzer keeps the input.
[[noreturn]] inline void violated(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "invariant violated: %s\n  first:  \"%.*s\"\n  second: \"%.*s\"\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

inline void expect_equal(const char* what, std::string_view a, std::string_view b) {
  if (a != b) violated(what, a, b);
}

}  // namespace orvan::fuzz
