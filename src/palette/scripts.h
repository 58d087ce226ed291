// The scripts the palette's flow evaluates in pages. Texts go in as JavaScript string literals,
// numbers in decimal, so nothing a user typed is ever read as script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::palette {

// In the palette: focuses the question box and selects its text, when the page has set that up.
std::string focus_script();

// In the main window: hands question `id` to the page bridge, or, on a page without it,
// answers the palette at once that the service is not connected.
std::string ask_script(std::string_view text, std::uint64_t id);

// In the main window: fills the chat box with `text` and, with `send`, sends it. Yields false
// when the page has no bridge.
std::string prefill_script(std::string_view text, bool send);

}  // namespace orvan::palette
