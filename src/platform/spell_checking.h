// Spell checking in the editable fields of every window's pages.
#pragma once

#include <string>
#include <vector>

namespace orvan::platform {

class SpellChecking {
 public:
  virtual ~SpellChecking() = default;
  // Checks with the dictionaries of `languages` (such as "tr_TR"), those of them that are
  // installed; none installed, or none given: no checking. Answers the languages in force.
  virtual std::vector<std::string> set_spelling_languages(
      const std::vector<std::string>& languages) = 0;
};

}  // namespace orvan::platform
