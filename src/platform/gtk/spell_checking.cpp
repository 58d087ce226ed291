/*
 * Hands the wanted languages to WebKit, reads back those it loaded and switches checking on if
 * that list is not empty.
 */
#include "platform/gtk/spell_checking.h"

namespace orvan::gtk {

std::vector<std::string> use_spelling_languages(WebKitWebContext* context,
                                                const std::vector<std::string>& languages) {
  std::vector<const gchar*> names;
  for (const auto& language : languages) names.push_back(language.c_str());
  // WebKit reads up to a null entry; the pointers borrow from `languages`.
  names.push_back(nullptr);
  // WebKit keeps the languages whose dictionary enchant could open and tells only those.
  webkit_web_context_set_spell_checking_languages(context, names.data());
  std::vector<std::string> in_force;
  // An empty request skips the read-back, so checking goes off.
  if (!languages.empty()) {
    if (const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context)) {
      for (; *loaded; ++loaded) in_force.emplace_back(*loaded);
    }
  }
  webkit_web_context_set_spell_checking_enabled(context, !in_force.empty());
  return in_force;
}

}  // namespace orvan::gtk
