/*
 * Reads link texts one by one and calls the matching operation in Targets, logging each text
 * whether or not it could be read. The result tells the caller whether some link dealt with the
 * windows itself; it is gathered over the whole list, so one such link is enough.
 */
#include "deep_links/handler.h"

#include "core/config.h"
#include "deep_links/link.h"

namespace orvan::deep_links {

bool handle_links(const std::vector<std::string>& links, const Targets& targets, const Log& log) {
  bool other_window = false;
  for (const auto& text : links) {
    auto link = read_link(text, config::kDeepLinkScheme);
    if (!link) {
      log("derin bağlantı okunamadı: " + text);
      continue;
    }
    log("derin bağlantı: " + link->href);
    const Action& action = link->action;
    switch (action.kind) {
      case Action::Kind::navigate:
        // A target may be left unset; its action is then skipped. Navigation leaves the flag
        // alone, since the main window is what should be seen.
        if (targets.navigate_main) targets.navigate_main(action.path);
        break;
      case Action::Kind::settings:
        other_window = true;
        if (targets.open_settings) targets.open_settings();
        break;
      case Action::Kind::toggle:
        other_window = true;
        if (targets.toggle_main) targets.toggle_main();
        break;
      case Action::Kind::screenshot:
        // The main window in front would cover what the user wants to pick.
        other_window = true;
        if (targets.screenshot_to_chat) targets.screenshot_to_chat();
        break;
      case Action::Kind::quick:
        // No q toggles the palette, "q=hi&ask=1" fills the palette, and "q=hi" alone fills the
        // chat box. The last leaves the flag alone because the text lands in the main window.
        // action.send is not consulted.
        if (action.question.empty()) {
          other_window = true;
          if (targets.toggle_palette) targets.toggle_palette();
        } else if (action.ask) {
          other_window = true;
          if (targets.put_in_palette) targets.put_in_palette(action.question);
        } else if (targets.hand_to_chat) {
          targets.hand_to_chat(action.question);
        }
        break;
    }
  }
  return other_window;
}

}  // namespace orvan::deep_links
