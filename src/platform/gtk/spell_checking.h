// The web context's spell checking: WebKit checks through enchant, with the dictionaries its
// providers find installed (hunspell's in /usr/share/hunspell).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace orvan::gtk {

// Sets `languages` on `context`, checking on while any of them has a dictionary; answers those.
std::vector<std::string> use_spelling_languages(WebKitWebContext* context,
                                                const std::vector<std::string>& languages);

}  // namespace orvan::gtk
