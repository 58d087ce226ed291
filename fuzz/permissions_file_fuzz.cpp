// The remembered permissions' reader.
//
// Invariants: what the reader accepts, written and read again, is the same, and writing that
// gives the same text. Written over the text it came from, the text reads as the same answers,
// and writing over that again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "permissions/store.h"

namespace permissions = orvan::permissions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = permissions::parse_remembered(text);
  if (!read) return 0;
  const std::string written = permissions::remembered_to_text(*read);
  const auto again = permissions::parse_remembered(written);
  if (!again) orvan::fuzz::violated("written answers read again", written, "");
  if (!(*again == *read)) {
    orvan::fuzz::violated("written answers read as themselves", written,
                          permissions::remembered_to_text(*again));
  }
  orvan::fuzz::expect_equal("writing is stable", written, permissions::remembered_to_text(*again));

  orvan::fuzz::expect_written_over(
      text, *read, permissions::permissions_file_text,
      [&](const auto& over) { return permissions::parse_remembered(over) == read; });
  return 0;
}
