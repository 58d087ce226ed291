/*
 * Connects the platform's spell checking and context menus to this feature for as long as one
 * object lives. Construction sets the languages and two handlers, one choosing a menu and one
 * logging what was shown; destruction clears them again.
 */
#include "context_menu/feature.h"

#include <utility>
#include <vector>

#include "context_menu/menu.h"

namespace orvan::context_menu {
namespace {

// Hands the menus and the spelling report back when dropped: they refer to the log, which the
// shell drops after its features.
class Menus final : public host::Feature {
 public:
  Menus(platform::Platform& platform, const Log& log, std::vector<std::string> languages)
      : menus_(platform), spelling_(platform) {
    spelling_.set_spelling_languages(
        std::move(languages), [&log](const auto& in_force) { log(spelling_line(in_force)); });
    menus_.set_context_menu_handlers(
        {[](std::string_view label, const platform::MenuContext& context) {
           // The page is classified for each menu, so a window that has moved from a local page to
           // the service gets the other table.
           return menu_for(context, page_kind(label, context.page));
         },
         [&log](std::string_view label, const std::vector<std::vector<std::string>>& shown) {
           log(menu_line(label, shown));
         }});
  }
  ~Menus() override {
    menus_.set_context_menu_handlers({});
    spelling_.set_spelling_languages({}, {});
  }

 private:
  // Held by reference because the destructor uses them again: the platform must outlive this
  // object.
  platform::ContextMenus& menus_;
  platform::SpellChecking& spelling_;
};

}  // namespace

host::Installed<host::Feature> install(host::Registries&, platform::Platform& platform,
                                       const Log& log, const Environment& environment) {
  return std::unique_ptr<host::Feature>(
      std::make_unique<Menus>(platform, log, spelling_languages(environment)));
}

}  // namespace orvan::context_menu
