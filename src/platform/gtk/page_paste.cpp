#include "platform/gtk/page_paste.h"

#include <utility>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_files.h"

namespace orvan::gtk {
namespace {

namespace page_files = platform::page_files;

constexpr auto kModifiers = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK |
                                            GDK_SUPER_MASK | GDK_MOD4_MASK);

// The key's symbol in the keyboard's first layout: on a layout without Latin letters, Ctrl with
// the key that is V there still pastes.
guint base_keyval(GdkEventKey* event) {
  guint keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                           GdkModifierType(event->state & ~GDK_SHIFT_MASK), 0,
                                           &keyval, nullptr, nullptr, nullptr)) {
    return event->keyval;
  }
  return keyval;
}

bool is_paste_key(GdkEventKey* event) {
  const auto held = GdkModifierType(event->state & kModifiers);
  const guint keyval = gdk_keyval_to_lower(event->keyval);
  if (held == GDK_CONTROL_MASK) {
    return keyval == GDK_KEY_v || gdk_keyval_to_lower(base_keyval(event)) == GDK_KEY_v;
  }
  return held == GDK_SHIFT_MASK && (keyval == GDK_KEY_Insert || keyval == GDK_KEY_KP_Insert);
}

}  // namespace

// One paste of a picture, from the user's key to the page's event.
struct PagePaste::Asked {
  std::weak_ptr<PagePaste*> paste;
  std::uint64_t id = 0;
  page_files::PictureType type;
  bool with_text = false;
  std::string page_url;
  std::vector<platform::PageFile> files;
  std::string text;
  platform::FileTransfer report;
};

PagePaste::PagePaste(GtkPlatform& owner, std::string label, GtkWidget* window, WebKitWebView* view,
                     PageFileChannel& files)
    : owner_(owner),
      label_(std::move(label)),
      window_(window),
      view_(view),
      files_(files),
      clipboard_(gtk_widget_get_clipboard(window, GDK_SELECTION_CLIPBOARD)),
      menu_paste_(adopt(g_simple_action_new("paste", nullptr))) {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&PagePaste::on_key_press), this);
  // Where the display does not report the clipboard's changes, it is looked at again whenever
  // the user comes back from another program, where a picture is copied.
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&PagePaste::on_focus_in), this);
  g_signal_connect(clipboard_, "owner-change", G_CALLBACK(&PagePaste::on_owner_change), this);
  g_signal_connect(menu_paste_.get(), "activate", G_CALLBACK(&PagePaste::on_menu_paste), this);
  look_at_clipboard();
}

PagePaste::~PagePaste() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(clipboard_, this);
  g_signal_handlers_disconnect_by_data(menu_paste_.get(), this);
}

gboolean PagePaste::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* p = static_cast<PagePaste*>(self);
  // Only a paste into the page: the find bar's box takes its keys itself.
  if (is_paste_key(event) && gtk_window_get_focus(GTK_WINDOW(p->window_)) == GTK_WIDGET(p->view_))
    p->user_pastes();
  return FALSE;  // the engine pastes as ever, and its event comes to the page's script
}

gboolean PagePaste::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<PagePaste*>(self)->look_at_clipboard();
  return FALSE;
}

void PagePaste::on_owner_change(GtkClipboard*, GdkEvent*, gpointer self) {
  static_cast<PagePaste*>(self)->look_at_clipboard();
}

void PagePaste::on_menu_paste(GSimpleAction*, GVariant*, gpointer self) {
  auto* p = static_cast<PagePaste*>(self);
  p->user_pastes();
  webkit_web_view_execute_editing_command(p->view_, WEBKIT_EDITING_COMMAND_PASTE);
}

void PagePaste::look_at_clipboard() {
  auto asked = std::make_unique<TargetsAsked>(TargetsAsked{self_, ++targets_asked_});
  gtk_clipboard_request_targets(clipboard_, &PagePaste::on_targets, asked.release());
}

// GTK answers every request once, with nothing when the clipboard could not tell.
void PagePaste::on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  std::unique_ptr<TargetsAsked> asked(static_cast<TargetsAsked*>(data));
  const auto paste = asked->paste.lock();
  if (!paste || asked->number != (*paste)->targets_asked_) return;
  std::vector<std::string> targets;
  for (gint i = 0; atoms && i < count; ++i) {
    GCharPtr name(gdk_atom_name(atoms[i]));
    if (name) targets.emplace_back(name.get());
  }
  (*paste)->offered_ = page_files::choose_picture(targets);
  (*paste)->offers_text_ = atoms && gtk_targets_include_text(atoms, count);
}

void PagePaste::user_pastes() {
  if (!offered_) return;
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string page_url = uri ? uri : "";
  const auto& handlers = owner_.page_file_handlers();
  if (!handlers.may_receive || !handlers.may_receive(label_, page_url)) return;
  auto asked = std::make_shared<std::unique_ptr<Asked>>(std::make_unique<Asked>());
  Asked& paste = **asked;
  paste.paste = self_;
  paste.type = *offered_;
  paste.with_text = offers_text_;
  paste.page_url = page_url;
  paste.report = {label_, page_url, platform::Transfer::Paste};
  // Nothing is read for a page that will not take it.
  paste.id = files_.expect(platform::Transfer::Paste, [asked](bool held) {
    std::unique_ptr<Asked> taken = std::move(*asked);
    const auto alive = taken->paste.lock();
    if (!alive) return;
    if (held) {
      (*alive)->read_picture(std::move(taken));
    } else {
      (*alive)->report(std::move(taken->report));
    }
  });
}

void PagePaste::read_picture(std::unique_ptr<Asked> asked) {
  const std::string target(asked->type.mime);
  gtk_clipboard_request_contents(clipboard_, gdk_atom_intern(target.c_str(), FALSE),
                                 &PagePaste::on_picture, asked.release());
}

void PagePaste::on_picture(GtkClipboard*, GtkSelectionData* data, gpointer state) {
  std::unique_ptr<Asked> asked(static_cast<Asked*>(state));
  // Gone with its window: the page lets the event it holds go after a while.
  if (const auto paste = asked->paste.lock()) (*paste)->picture_read(std::move(asked), data);
}

void PagePaste::picture_read(std::unique_ptr<Asked> asked, GtkSelectionData* data) {
  const std::string name(asked->type.file_name);
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  auto& refused = asked->report.refused;
  if (length < 0) {
    refused.push_back({name, platform::Refusal::Unreadable});
  } else if (static_cast<std::size_t>(length) > page_files::kMaxFileBytes) {
    refused.push_back({name, platform::Refusal::TooLarge});  // not even copied
  } else {
    std::string bytes(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                      static_cast<std::size_t>(length));
    if (auto why = page_files::check_picture(asked->type, bytes)) {
      refused.push_back({name, *why});
    } else {
      asked->files.push_back({name, std::string(asked->type.mime), std::move(bytes)});
    }
  }
  if (!asked->with_text) {
    hand(std::move(asked));
    return;
  }
  gtk_clipboard_request_text(clipboard_, &PagePaste::on_text, asked.release());
}

void PagePaste::on_text(GtkClipboard*, const gchar* text, gpointer state) {
  std::unique_ptr<Asked> asked(static_cast<Asked*>(state));
  const auto paste = asked->paste.lock();
  if (!paste) return;
  if (text) asked->text = text;
  (*paste)->hand(std::move(asked));
}

void PagePaste::hand(std::unique_ptr<Asked> asked) {
  platform::FileTransfer transfer = std::move(asked->report);
  // Another page by now: what was held went with the page it was held in.
  const char* uri = webkit_web_view_get_uri(view_);
  if (asked->page_url != (uri ? uri : "")) {
    report(std::move(transfer));
    return;
  }
  transfer.given = summaries(asked->files);
  files_.hand(asked->id, asked->files, asked->text,
              [paste = asked->paste, transfer = std::move(transfer)](std::string outcome) mutable {
                const auto alive = paste.lock();
                if (!alive) return;
                transfer.received = outcome == "given" || outcome == "empty";
                if (outcome != "given") transfer.given.clear();
                (*alive)->report(std::move(transfer));
              });
}

void PagePaste::report(platform::FileTransfer transfer) const {
  if (const auto& handed = owner_.page_file_handlers().handed) handed(transfer);
}

}  // namespace orvan::gtk
