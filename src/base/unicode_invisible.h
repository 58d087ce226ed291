// Characters that draw nothing or change how the text around them is drawn: controls, format
// characters (bidi overrides, zero widths, tags), line and paragraph separators, private-use,
// surrogate and unassigned code points, and the Hangul fillers.
#pragma once

namespace orvan::unicode {

bool invisible(char32_t c);

}  // namespace orvan::unicode
