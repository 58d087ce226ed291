#include "context_menu/feature.h"

#include "context_menu/menu.h"

namespace orvan::context_menu {
namespace {

// Hands the menus back when dropped: the handlers refer to the log, which the shell drops
// after its features.
class Menus final : public host::Feature {
 public:
  Menus(platform::ContextMenus& menus, const Log& log) : menus_(menus) {
    menus_.set_context_menu_handlers(
        {[](std::string_view label, const platform::MenuContext& context) {
           return menu_for(context, page_kind(label, context.page));
         },
         [&log](std::string_view label, const std::vector<std::vector<std::string>>& shown) {
           log(menu_line(label, shown));
         }});
  }
  ~Menus() override { menus_.set_context_menu_handlers({}); }

 private:
  platform::ContextMenus& menus_;
};

}  // namespace

host::Installed<host::Feature> install(host::Registries&, platform::Platform& platform,
                                       const Log& log, const Environment& environment) {
  log(spelling_line(platform.set_spelling_languages(spelling_languages(environment))));
  return std::unique_ptr<host::Feature>(std::make_unique<Menus>(platform, log));
}

}  // namespace orvan::context_menu
