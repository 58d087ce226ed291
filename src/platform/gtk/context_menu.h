// The engine's proposed context menu turned into the one the host chose: the place clicked read
// from the proposal and the hit test, then the menu rebuilt from the host's sections.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/context_menu.h"
#include "platform/gtk/handle.h"

namespace orvan::gtk {

// The shell's own entries, each taking the address it acts on as a string parameter.
struct OwnMenuActions {
  GAction* open_link_in_browser;
  GAction* save_image;
  // Paste as the window carries it out (the engine's own where none).
  GAction* paste = nullptr;
};

// `page`: the address the view shows (may be null).
platform::MenuContext menu_context(WebKitContextMenu* proposed, WebKitHitTestResult* hit,
                                   const char* page);

// Replaces the proposal's items with the sections' entries that the place clicked has; answers
// their labels by section as shown (empty: nothing is left to show).
std::vector<std::vector<std::string>> rebuild_menu(
    WebKitContextMenu* menu, const std::vector<platform::MenuSection>& sections,
    const platform::MenuContext& context, const OwnMenuActions& actions);

class GtkPlatform;

// A view's context menus: each proposal handed to the host's choice and rebuilt to it, with the
// shell's own entries.
class PageContextMenu {
 public:
  PageContextMenu(GtkPlatform& owner, std::string label, WebKitWebView* view);
  ~PageContextMenu();
  PageContextMenu(const PageContextMenu&) = delete;
  PageContextMenu& operator=(const PageContextMenu&) = delete;

  // The window's own paste (PagePaste::menu_action), which must outlive this; none: the engine's.
  void use_paste(GAction* paste) { paste_ = paste; }

 private:
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);
  static void on_open_link_in_browser(GSimpleAction*, GVariant* address, gpointer self);
  static void on_save_image(GSimpleAction*, GVariant* address, gpointer self);
  // Whether the host's menu has anything to show; the proposal is rebuilt to it.
  bool choose(WebKitContextMenu* menu, WebKitHitTestResult* hit);

  GtkPlatform& owner_;
  std::string label_;
  WebKitWebView* view_;  // outlives this
  // The context menu's own entries, each given the address it acts on.
  GObjectPtr<GSimpleAction> open_link_in_browser_;
  GObjectPtr<GSimpleAction> save_image_;
  GAction* paste_ = nullptr;
};

}  // namespace orvan::gtk
