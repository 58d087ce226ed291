// The autostart entry's pieces: the Exec value written for a program path, and the reader
// of an entry's keys (the entry lies in the user's folder, where other programs write too).
//
// Invariants: a program path is refused or written as one line that reads back as exactly
// that path; a key's value is read from one line and never holds a line break.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "platform/gtk/xdg_autostart.h"
#include "support/desktop_exec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto value = orvan::gtk::desktop_exec_value(text)) {
    if (value->find('\n') != std::string_view::npos) {
      orvan::fuzz::violated("the Exec value is one line", *value, text);
    }
    const auto back = orvan::test_support::read_exec_argument(*value);
    if (!back) orvan::fuzz::violated("the Exec value reads back", *value, text);
    orvan::fuzz::expect_equal("the Exec value reads back as the program", *back, text);
  } else if (value.error().empty()) {
    orvan::fuzz::violated("a refusal says why", text, "");
  }
  for (std::string_view key : {"Hidden", "Exec"}) {
    if (const auto found = orvan::gtk::desktop_entry_value(text, key)) {
      if (found->find('\n') != std::string_view::npos) {
        orvan::fuzz::violated("a key's value is one line", *found, text);
      }
    }
  }
  return 0;
}
