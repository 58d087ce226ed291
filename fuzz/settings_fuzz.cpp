// The settings file reader.
//
// Invariant: a record the reader accepts, written with settings_to_file_text and read again,
// is the same record, and writing that gives the same text. Written over the text it came from,
// the text reads as the same record, and writing over that again changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<orvan::Settings> read = orvan::settings_from_file_text(text);
  if (!read) return 0;
  const std::string written = orvan::settings_to_file_text(*read);
  const std::optional<orvan::Settings> again = orvan::settings_from_file_text(written);
  if (!again) orvan::fuzz::violated("a written record reads again", written, "(refused)");
  if (!(*again == *read)) {
    orvan::fuzz::violated("a written record reads as itself", written,
                          orvan::settings_to_file_text(*again));
  }
  orvan::fuzz::expect_equal("writing is stable", written, orvan::settings_to_file_text(*again));

  orvan::fuzz::expect_written_over(text, *read, orvan::settings_file_text, [&](const auto& over) {
    return orvan::settings_from_file_text(over) == read;
  });
  return 0;
}
