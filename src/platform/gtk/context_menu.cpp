/*
 * Turns the menu the engine proposes for a click into the one the host picked. A view's
 * "context-menu" signal leads to choose, which first reads the place clicked out of the proposal
 * and the hit test, hands that to the host's handler, and then has the menu emptied and refilled
 * from the sections it answers. The proposal must be read before it is emptied, because it alone
 * tells of misspelt words and of which editing entries apply. Entries are either stock items of
 * the engine under the host's label or items tied to the object's own actions, which carry the
 * link or image address as their parameter.
 */
#include "platform/gtk/context_menu.h"

#include <map>
#include <optional>
#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/handle.h"
#include "platform/gtk/page_navigation.h"

namespace orvan::gtk {
namespace {

using platform::MenuEntry;
using ItemPtr = GObjectPtr<WebKitContextMenuItem>;

// The proposal's items by their engine action, in the order proposed.
using Proposal = std::map<WebKitContextMenuAction, std::vector<ItemPtr>>;

// Several items may share one action, as spelling corrections do, so each action maps to a list
// that keeps the menu's order.
Proposal proposal_of(WebKitContextMenu* menu) {
  Proposal proposal;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    // The reference taken here lets an item outlive its removal from the menu.
    proposal[webkit_context_menu_item_get_stock_action(item)].push_back(retain(item));
  }
  return proposal;
}

bool has(const Proposal& proposal, WebKitContextMenuAction action) {
  return proposal.contains(action);
}

// Nothing is answered for entries that no single stock item stands for; rebuild_menu handles those
// in cases of their own before it asks here.
std::optional<WebKitContextMenuAction> engine_action(MenuEntry entry) {
  switch (entry) {
    case MenuEntry::Cut:
      return WEBKIT_CONTEXT_MENU_ACTION_CUT;
    case MenuEntry::Copy:
      return WEBKIT_CONTEXT_MENU_ACTION_COPY;
    case MenuEntry::Paste:
      return WEBKIT_CONTEXT_MENU_ACTION_PASTE;
    case MenuEntry::SelectAll:
      return WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
    case MenuEntry::IgnoreSpelling:
      return WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING;
    case MenuEntry::LearnSpelling:
      return WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING;
    case MenuEntry::CopyLinkAddress:
      return WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
    case MenuEntry::CopyImage:
      return WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD;
    case MenuEntry::Reload:
      return WEBKIT_CONTEXT_MENU_ACTION_RELOAD;
    case MenuEntry::SpellingGuesses:
    case MenuEntry::OpenLinkInBrowser:
    case MenuEntry::SaveImage:
      return std::nullopt;
  }
  return std::nullopt;
}

// The editing and spelling entries act on what the engine found at the place clicked: they are
// shown only where it proposed them. The others act on the hit test's link or image.
bool engine_must_propose(MenuEntry entry) {
  // For example, Copy is left out where the engine proposed no copy item, while Reload is added
  // even then.
  return entry != MenuEntry::CopyLinkAddress && entry != MenuEntry::CopyImage &&
         entry != MenuEntry::Reload;
}

// An item without an action counts as enabled, since nothing is there to grey it out.
bool enabled(WebKitContextMenuItem* item) {
  GAction* action = webkit_context_menu_item_get_gaction(item);
  return !action || g_action_get_enabled(action);
}

// Does nothing for an item whose action is missing or is not a GSimpleAction, as only that kind
// can be switched from outside.
void set_enabled(WebKitContextMenuItem* item, bool on) {
  GAction* action = webkit_context_menu_item_get_gaction(item);
  if (action && G_IS_SIMPLE_ACTION(action))
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), on);
}

// A correction's label is the word itself; the engine tells it only through the older GtkAction.
std::string engine_label(WebKitContextMenuItem* item) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkAction* action = webkit_context_menu_item_get_action(item);
  // The label still belongs to the action; it is copied into the returned string, so the caller
  // may drop the item afterwards.
  const char* label = action ? gtk_action_get_label(action) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  return label ? label : "";
}

}  // namespace

// Reads the menu without changing it, so it has to run before rebuild_menu, which removes the
// items that misspelt is derived from.
platform::MenuContext menu_context(WebKitContextMenu* proposed, WebKitHitTestResult* hit,
                                   const char* page) {
  platform::MenuContext context;
  context.page = page ? page : "";
  context.editable = webkit_hit_test_result_context_is_editable(hit);
  context.selection = webkit_hit_test_result_context_is_selection(hit);
  if (webkit_hit_test_result_context_is_link(hit)) {
    // A missing address leaves the field empty, and rebuild_menu takes an empty link or image to
    // mean that the click hit none.
    if (const char* link = webkit_hit_test_result_get_link_uri(hit)) context.link = link;
  }
  if (webkit_hit_test_result_context_is_image(hit)) {
    if (const char* image = webkit_hit_test_result_get_image_uri(hit)) context.image = image;
  }
  // The hit test does not tell of misspelt words; the engine proposes its spelling entries for
  // exactly those.
  const Proposal proposal = proposal_of(proposed);
  context.misspelt = has(proposal, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) ||
                     has(proposal, WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND);
  return context;
}

// Works in three steps: hold the proposal's items, empty the menu, then walk the host's sections
// in order and append what applies. The labels are gathered alongside, so the answer mirrors the
// finished menu without its separators.
std::vector<std::vector<std::string>> rebuild_menu(
    WebKitContextMenu* menu, const std::vector<platform::MenuSection>& sections,
    const platform::MenuContext& context, const OwnMenuActions& actions) {
  // Kept alive past remove_all: the corrections are the engine's own items.
  const Proposal proposal = proposal_of(menu);
  webkit_context_menu_remove_all(menu);

  std::vector<std::vector<std::string>> shown;
  for (const auto& section : sections) {
    std::vector<std::string> labels;
    // Appended floating: the menu sinks and owns each.
    const auto append = [&](WebKitContextMenuItem* item, std::string label) {
      // The separator waits for the first item of a later section, so none can lead, trail or
      // double. Sections yielding 2, 0 and 1 items give item, item, separator, item, and two lists
      // of labels.
      if (labels.empty() && !shown.empty()) {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      }
      webkit_context_menu_append(menu, item);
      labels.push_back(std::move(label));
    };
    for (const auto& entry : section) {
      switch (entry.entry) {
        case MenuEntry::SpellingGuesses:
          // One entry of the host can become several items here, one for each correction, labelled
          // with the words themselves rather than with entry.label. Only without corrections does
          // the disabled "none found" item take their place.
          if (auto guesses = proposal.find(WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS);
              guesses != proposal.end()) {
            for (const auto& guess : guesses->second)
              append(guess.get(), engine_label(guess.get()));
          } else if (has(proposal, WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND)) {
            WebKitContextMenuItem* none = webkit_context_menu_item_new_from_stock_action_with_label(
                WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, entry.label.c_str());
            set_enabled(none, false);
            append(none, entry.label);
          }
          break;
        case MenuEntry::OpenLinkInBrowser:
          if (!context.link.empty()) {
            // The address is bound to the item now, so choosing it later acts on the link that was
            // clicked, whatever the pointer is over by then.
            append(webkit_context_menu_item_new_from_gaction(
                       actions.open_link_in_browser, entry.label.c_str(),
                       g_variant_new_string(context.link.c_str())),
                   entry.label);
          }
          break;
        case MenuEntry::SaveImage:
          if (!context.image.empty()) {
            append(webkit_context_menu_item_new_from_gaction(
                       actions.save_image, entry.label.c_str(),
                       g_variant_new_string(context.image.c_str())),
                   entry.label);
          }
          break;
        default: {
          const auto action = engine_action(entry.entry);
          if (!action) break;
          const auto proposed = proposal.find(*action);
          // proposed may still be the end iterator after this line, for the entries that need no
          // proposal; it must be checked before it is used below.
          if (engine_must_propose(entry.entry) && proposed == proposal.end()) break;
          // These two are exempt from the proposal check above, so the hit test's address decides
          // instead: no address, no entry.
          if (entry.entry == MenuEntry::CopyLinkAddress && context.link.empty()) break;
          if (entry.entry == MenuEntry::CopyImage && context.image.empty()) break;
          // A fresh item for the label: the engine's own carry its translation, which is English
          // wherever the Turkish locale is not installed.
          WebKitContextMenuItem* item =
              entry.entry == MenuEntry::Paste && actions.paste
                  ? webkit_context_menu_item_new_from_gaction(actions.paste, entry.label.c_str(),
                                                              nullptr)
                  : webkit_context_menu_item_new_from_stock_action_with_label(*action,
                                                                              entry.label.c_str());
          // A fresh item does not know the engine's state for this click, so it is copied over: a
          // Cut that was proposed greyed out stays greyed out. Where nothing was proposed, the
          // item keeps its own state.
          if (proposed != proposal.end())
            set_enabled(item, enabled(proposed->second.front().get()));
          append(item, entry.label);
          break;
        }
      }
    }
    // Sections that yielded nothing are not recorded, so an empty result means an empty menu,
    // which both the separator rule and choose rely on.
    if (!labels.empty()) shown.push_back(std::move(labels));
  }
  return shown;
}

// Both actions are declared with a string parameter, matching the string variants rebuild_menu
// binds to their items. The handlers get a bare pointer to this object, which therefore must not
// move.
PageContextMenu::PageContextMenu(GtkPlatform& owner, std::string label, WebKitWebView* view)
    : owner_(owner),
      label_(std::move(label)),
      view_(view),
      open_link_in_browser_(
          adopt(g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING))),
      save_image_(adopt(g_simple_action_new("save-image", G_VARIANT_TYPE_STRING))) {
  g_signal_connect(view_, "context-menu", G_CALLBACK(&PageContextMenu::on_context_menu), this);
  g_signal_connect(open_link_in_browser_.get(), "activate",
                   G_CALLBACK(&PageContextMenu::on_open_link_in_browser), this);
  g_signal_connect(save_image_.get(), "activate", G_CALLBACK(&PageContextMenu::on_save_image),
                   this);
}

// The view outlives this object, and a menu item may still hold one of the actions, so every
// handler carrying the pointer is taken off here.
PageContextMenu::~PageContextMenu() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(open_link_in_browser_.get(), this);
  g_signal_handlers_disconnect_by_data(save_image_.get(), this);
}

gboolean PageContextMenu::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                          WebKitHitTestResult* hit, gpointer self) {
  // TRUE keeps the menu closed.
  return !static_cast<PageContextMenu*>(self)->choose(menu, hit);
}

// Without a choose handler the sections stay empty, the proposal is cleared and the answer is
// false, so no menu opens. The shown handler is told in either case, with an empty list when
// nothing is left.
bool PageContextMenu::choose(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const platform::ContextMenuHandlers& handlers = owner_.context_menu_handlers();
  const platform::MenuContext context = menu_context(menu, hit, webkit_web_view_get_uri(view_));
  std::vector<platform::MenuSection> sections;
  if (handlers.choose) sections = handlers.choose(label_, context);
  const auto shown =
      rebuild_menu(menu, sections, context,
                   {G_ACTION(open_link_in_browser_.get()), G_ACTION(save_image_.get()), paste_});
  if (handlers.shown) handlers.shown(label_, shown);
  return !shown.empty();
}

// The address is the one bound to the item when the menu was built; the view serves only as the
// widget to open from.
void PageContextMenu::on_open_link_in_browser(GSimpleAction*, GVariant* address, gpointer self) {
  auto* m = static_cast<PageContextMenu*>(self);
  open_in_browser(GTK_WIDGET(m->view_), g_variant_get_string(address, nullptr));
}

// Handed to the engine's downloads like any other, where it is decided where it lands; the
// engine carries a download to its end without our reference.
void PageContextMenu::on_save_image(GSimpleAction*, GVariant* address, gpointer self) {
  auto* m = static_cast<PageContextMenu*>(self);
  adopt(webkit_web_view_download_uri(m->view_, g_variant_get_string(address, nullptr)));
}

}  // namespace orvan::gtk
