// A picture on the desktop's clipboard pasted into a page of a window that takes browser keys.
// WebKitGTK gives the page's paste event the clipboard's text forms only, never a picture as a
// file (it puts one into an editable element as an image of its own instead). On the user's own
// paste (Ctrl+V, Shift+Insert, the context menu's entry) into a page the host lets receive it,
// the page's event is held, the picture read here and handed to it (platform/page_files.h). What
// the clipboard offers is followed as it changes, so that the key knows at once whether there is
// a picture: the clipboard is never waited for.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/handle.h"
#include "platform/page_files.h"

namespace orvan::gtk {

class GtkPlatform;
class PageFileChannel;

class PagePaste {
 public:
  // `window`: the toplevel whose keys come here after the browser keys. `files` outlives this.
  PagePaste(GtkPlatform& owner, std::string label, GtkWidget* window, WebKitWebView* view,
            PageFileChannel& files);
  ~PagePaste();
  PagePaste(const PagePaste&) = delete;
  PagePaste& operator=(const PagePaste&) = delete;

  // What the context menu's paste entry does: the user's paste, carried out by the engine.
  GAction* menu_action() const { return G_ACTION(menu_paste_.get()); }

 private:
  struct Asked;
  struct TargetsAsked {
    std::weak_ptr<PagePaste*> paste;
    std::uint64_t number;
  };

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static void on_owner_change(GtkClipboard*, GdkEvent*, gpointer self);
  static void on_menu_paste(GSimpleAction*, GVariant*, gpointer self);
  static void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer asked);
  static void on_picture(GtkClipboard*, GtkSelectionData* data, gpointer asked);
  static void on_text(GtkClipboard*, const gchar* text, gpointer asked);

  // Asks the clipboard what it offers now.
  void look_at_clipboard();
  // The user pastes: when a picture is offered and the page may receive it, the page is told
  // to hold its event for it. The engine's own paste follows either way.
  void user_pastes();
  // Once the page holds its event, when the engine has done with the clipboard: the picture,
  // then the text beside it, one after the other. The toolkit's clipboard takes one request at
  // a time, and one that overlaps a large picture's transfer may never be answered, the
  // engine's own included.
  void read_picture(std::unique_ptr<Asked> asked);
  void picture_read(std::unique_ptr<Asked> asked, GtkSelectionData* data);
  void hand(std::unique_ptr<Asked> asked);
  void report(platform::FileTransfer transfer) const;

  GtkPlatform& owner_;
  std::string label_;
  GtkWidget* window_;    // outlives this
  WebKitWebView* view_;  // outlives this
  PageFileChannel& files_;
  GtkClipboard* clipboard_;  // the display's own
  GObjectPtr<GSimpleAction> menu_paste_;
  // What the clipboard offered at its last answer: a picture type, and whether text too.
  std::optional<platform::page_files::PictureType> offered_;
  bool offers_text_ = false;
  // The last question put to the clipboard: an older answer that comes late is not the news.
  std::uint64_t targets_asked_ = 0;
  // The clipboard's answers and the page's find this object through it, or find it gone.
  std::shared_ptr<PagePaste*> self_ = std::make_shared<PagePaste*>(this);
};

}  // namespace orvan::gtk
