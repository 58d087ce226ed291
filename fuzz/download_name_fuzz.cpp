// The names downloads are saved under, from whatever a server or page suggests.
//
// Invariants: the name is non-empty valid UTF-8 of at most 200 bytes, one plain file name (no
// "/" or "\", not "." or "..", no leading dot, no trailing dot or space, no control bytes),
// no character that draws nothing or changes how the rest is drawn (base/unicode_invisible.h), and
// made safe again it stays the same; a numbered name keeps it one plain name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode_invisible.h"
#include "base/utf8.h"
#include "downloads/file_name.h"
#include "fuzz_input.h"

namespace downloads = orvan::downloads;

namespace {

void check_plain(const char* what, const std::string& name) {
  if (name.empty() || name.size() > 210) orvan::fuzz::violated(what, name, "length");
  if (name.find_first_of("/\\") != std::string::npos)
    orvan::fuzz::violated(what, name, "separator");
  if (name.front() == '.' || name.back() == '.' || name.back() == ' ') {
    orvan::fuzz::violated(what, name, "dots or spaces at an end");
  }
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) orvan::fuzz::violated(what, name, "control byte");
  }
  if (orvan::utf8::encode(orvan::utf8::decode(name)) != name) {
    orvan::fuzz::violated(what, name, "not valid UTF-8");
  }
  for (char32_t c : orvan::utf8::decode(name)) {
    if (orvan::unicode::invisible(c)) orvan::fuzz::violated(what, name, "an invisible character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = downloads::safe_file_name(suggested);
  check_plain("a plain file name", name);
  if (name.size() > 200) orvan::fuzz::violated("at most 200 bytes", name, "");
  orvan::fuzz::expect_equal("safe again is the same", name, downloads::safe_file_name(name));
  check_plain("a numbered plain file name", downloads::numbered_name(name, 999));
  return 0;
}
