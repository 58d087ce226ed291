// A page's context menu: what the backend tells about the place the user clicked, and which
// entries the host lets the menu hold. The engine proposes a menu full of ways out of the window
// (new windows, downloads of any link, the inspector); the host picks from a fixed set instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

enum class MenuEntry {
  // The engine's editing and spelling entries: shown only where the engine offers them for the
  // place clicked, in the state it gives them (Cut without a selection is greyed out).
  Cut,
  Copy,
  Paste,
  SelectAll,
  SpellingGuesses,  // every correction the engine proposes for the word, or that it has none
  IgnoreSpelling,
  LearnSpelling,
  // The engine's actions the host may ask for wherever the context has what they act on.
  CopyLinkAddress,
  CopyImage,
  Reload,
  // The shell's own: the link in the desktop's default browser, the image as a download.
  OpenLinkInBrowser,
  SaveImage,
};

struct MenuItem {
  MenuEntry entry;
  // Shown as it is. SpellingGuesses shows the engine's words; its label stands where the engine
  // has none.
  std::string label;
  bool operator==(const MenuItem&) const = default;
};

// Entries that belong together; the backend draws a separator between sections.
using MenuSection = std::vector<MenuItem>;

// The place the user clicked.
struct MenuContext {
  std::string page;  // the address the window shows
  bool editable = false;
  bool selection = false;
  // The engine found the word under the pointer misspelt and offers its spelling entries.
  bool misspelt = false;
  std::string link;   // the link's address; empty: no link there
  std::string image;  // the image's address; empty: no image there
};

struct ContextMenuHandlers {
  // The menu for a page of the labelled window; no entries at all: no menu.
  std::function<std::vector<MenuSection>(std::string_view label, const MenuContext&)> choose;
  // The labels of the menu as the backend shows it, by section (empty: none was shown).
  std::function<void(std::string_view label, const std::vector<std::vector<std::string>>& shown)>
      shown;
};

class ContextMenus {
 public:
  virtual ~ContextMenus() = default;
  // Both are called on the UI thread. Until a handler is set, no window shows a context menu.
  virtual void set_context_menu_handlers(ContextMenuHandlers handlers) = 0;
};

}  // namespace orvan::platform
