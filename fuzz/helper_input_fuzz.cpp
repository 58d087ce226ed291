// The update helper's framed standard input, which the privileged helper reads first.
//
// Input: the bytes as the helper would read them, read with small caps so that long fields are
// reached.
//
// Invariants: accepted fields stay within their caps and inside the input; an accepted input
// written out again is the same bytes (one spelling per input), and so reads back to the same
// fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "update/helper_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace update = orvan::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const update::HelperLimits limits{16, 64, 256};
  const auto read = update::read_helper_input(text, limits);
  if (!read) return 0;
  const auto inside = [&](std::string_view field) {
    return field.data() >= text.data() && field.data() + field.size() <= text.data() + text.size();
  };
  if (read->version.size() > limits.max_version || read->signature.size() > limits.max_signature ||
      read->package.size() > limits.max_package) {
    orvan::fuzz::violated("fields within their caps", read->package, "");
  }
  if (!inside(read->version) || !inside(read->signature) || !inside(read->package)) {
    orvan::fuzz::violated("fields inside the input", text, "");
  }
  const std::string written = update::write_helper_input(*read);
  orvan::fuzz::expect_equal("written again", written, text);
  if (written.size() > update::max_helper_input(limits)) {
    orvan::fuzz::violated("within the largest input", written, "");
  }
  return 0;
}
