// Spell checking in the editable fields of every window's pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvan::platform {

// The languages whose dictionaries were opened, in the order asked for.
using SpellingOpened = std::function<void(const std::vector<std::string>& in_force)>;

class SpellChecking {
 public:
  virtual ~SpellChecking() = default;
  // Checks with the dictionaries of `languages` (such as "tr_TR"), those of them that are
  // installed; none installed, or none given: no checking. Opening a dictionary can take a good
  // part of a second and tens of megabytes (Turkish does), so they are opened when a text field
  // of a page first takes the focus, not at start; `opened` then hears the languages in force,
  // on the UI thread. A later call replaces the languages and `opened`, and applies at once
  // once a field has had the focus.
  virtual void set_spelling_languages(std::vector<std::string> languages,
                                      SpellingOpened opened) = 0;
};

}  // namespace orvan::platform
