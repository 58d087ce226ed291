// Splits a fuzz input into the fields a target reads: the bytes between NUL bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// A stored file's writer `over(value, current)` on the text `text` it read `read` from: it can
// write over it, what it writes `reads_the_same`, and writing over that again changes nothing.
template <typename Value, typename Over, typename Check>
void expect_written_over(std::string_view text, const Value& read, Over&& over,
                         Check&& reads_the_same) {
  const auto written = over(read, std::string(text));
  if (!written) violated("a file that reads can be written over", text, "");
  if (!reads_the_same(*written)) violated("written over, it reads the same", text, *written);
  expect_equal("writing over is stable", *written, over(read, *written).value_or(""));
}

}  // namespace orvan::fuzz
