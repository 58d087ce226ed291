// Pieces of the scripts the host evaluates in pages.
#pragma once

#include <string>
#include <string_view>

namespace orvan::host {

// A text as a JavaScript string literal: JSON escaping, other characters as they are;
// invalid UTF-8 becomes U+FFFD.
std::string js_string_literal(std::string_view text);

}  // namespace orvan::host
