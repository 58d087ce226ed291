// The accelerator reader.
//
// Invariants: any bytes give a combination or a non-empty message; a combination written
// back in its canonical form reads as the same combination; every combination it reads has a
// GNOME form, one word of printable ASCII.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/global_shortcuts.h"
#include "shortcuts/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = orvan::shortcuts::parse_accelerator(text);
  if (!parsed) {
    if (parsed.error().empty()) orvan::fuzz::violated("a refusal says why", text, "");
    return 0;
  }
  const std::string written = orvan::platform::to_string(*parsed);
  const auto again = orvan::shortcuts::parse_accelerator(written);
  if (!again) orvan::fuzz::violated("a written combination reads again", written, again.error());
  if (!(*again == *parsed)) {
    orvan::fuzz::violated("a written combination reads as itself", written,
                          orvan::platform::to_string(*again));
  }
  const auto gnome = orvan::shortcuts::gnome_accelerator(*parsed);
  if (!gnome) orvan::fuzz::violated("a combination has a GNOME form", written, gnome.error());
  for (char c : *gnome) {
    if (c <= ' ' || c > '~' || c == '\'' || c == '"') {
      orvan::fuzz::violated("a GNOME form is one plain word", written, *gnome);
    }
  }
  return 0;
}
