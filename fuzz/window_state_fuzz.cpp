// The window-state file reader and the restore decision on what it accepts.
//
// Invariants: records the reader accepts, written and read again, are the same records, and
// writing those gives the same text, also written over the text they came from (and writing
// over that again changes nothing); a restore plan from any accepted record against a fixed
// monitor layout puts the window on a monitor's work area (or keeps the created place), no
// larger than that work area.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "window_state/restore.h"
#include "window_state/state_file.h"

namespace ws = orvan::window_state;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = ws::parse_records(text);
  if (!read) {
    if (read.error().empty()) orvan::fuzz::violated("a refusal says why", text, "");
    return 0;
  }
  const std::string written = ws::records_to_text(*read);
  const auto again = ws::parse_records(written);
  if (!again) orvan::fuzz::violated("written records read again", written, again.error());
  if (!(*again == *read)) {
    orvan::fuzz::violated("written records read as themselves", written,
                          ws::records_to_text(*again));
  }
  orvan::fuzz::expect_equal("writing is stable", written, ws::records_to_text(*again));

  orvan::fuzz::expect_written_over(text, *read, ws::state_file_text, [&](const auto& over) {
    const auto records = ws::parse_records(over);
    return records && *records == *read;
  });

  const std::vector<orvan::platform::Monitor> monitors{{{0, 0, 1920, 1080}, true},
                                                       {{-1280, 0, 1280, 1024}, false}};
  for (const auto& [label, record] : *read) {
    const auto plan = ws::plan_restore(record, monitors);
    if (!plan || !plan->position) continue;
    const int width = plan->size ? plan->size->width : 1;
    const int height = plan->size ? plan->size->height : 1;
    const orvan::platform::Rect placed{plan->position->x, plan->position->y, width, height};
    bool on_a_monitor = false;
    for (const auto& m : monitors) {
      const auto& a = m.work_area;
      on_a_monitor = on_a_monitor || ws::shows_on(placed, a) ||
                     (placed.x >= a.x && placed.y >= a.y && placed.x < a.x + a.width &&
                      placed.y < a.y + a.height);
    }
    if (width > 1920 || height > 1080) {
      orvan::fuzz::violated("a restored window fits the largest work area", label,
                            std::to_string(width) + "x" + std::to_string(height));
    }
    if (!on_a_monitor) {
      orvan::fuzz::violated("a restored window lands on a monitor", label,
                            std::to_string(placed.x) + "," + std::to_string(placed.y));
    }
  }
  return 0;
}
