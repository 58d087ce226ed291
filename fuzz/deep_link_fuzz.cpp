// The deep-link reader.
//
// Input: the link text, any bytes.
//
// Invariants: reading never fails on a text of the scheme that parses as an address; a link read
// once reads again from its serialisation to the same serialisation and the same action.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deep_links/link.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto link = orvan::deep_links::read_link(text, "orvan");
  if (!link) return 0;
  const auto again = orvan::deep_links::read_link(link->href, "orvan");
  if (!again) orvan::fuzz::violated("serialisation reads again", link->href, again.error());
  orvan::fuzz::expect_equal("serialisation", link->href, again->href);
  orvan::fuzz::expect_equal("path", link->action.path, again->action.path);
  orvan::fuzz::expect_equal("question", link->action.question, again->action.question);
  if (!(link->action == again->action)) {
    orvan::fuzz::violated("action", link->href, "(differs after reading the serialisation)");
  }
  return 0;
}
