// The zoom file reader.
//
// Invariants: a refusal says why; levels the reader accepts are within the zoom bounds;
// written and read again they are the same levels, and writing those gives the same text.
// Written over the text it came from, the text reads as the same levels, and writing over that
// again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browsing/zoom_file.h"
#include "fuzz_input.h"

namespace browsing = orvan::browsing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = browsing::parse_zoom_levels(text);
  if (!read) {
    if (read.error().empty()) orvan::fuzz::violated("a refusal says why", text, "");
    return 0;
  }
  for (const auto& [origin, level] : *read) {
    if (!(level >= 0.3 && level <= 3.0)) {
      orvan::fuzz::violated("a level within the bounds", origin, std::to_string(level));
    }
  }
  const std::string written = browsing::zoom_levels_to_text(*read);
  const auto again = browsing::parse_zoom_levels(written);
  if (!again) orvan::fuzz::violated("written levels read again", written, again.error());
  orvan::fuzz::expect_equal("writing is stable", written, browsing::zoom_levels_to_text(*again));

  orvan::fuzz::expect_written_over(text, *read, browsing::zoom_file_text, [&](const auto& over) {
    const auto levels = browsing::parse_zoom_levels(over);
    return levels && browsing::zoom_levels_to_text(*levels) == written;
  });
  return 0;
}
