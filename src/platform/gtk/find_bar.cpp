/*
 * Searches the page from a bar laid over the web view and keeps a counter such as "3/12". Opening
 * the bar or editing the text leads to search, which resets total_ and current_ and starts a count
 * and a find in WebKit's controller. The results come back later as signals: on_counted and
 * on_failed set the total and bring current_ in line with it. Until a count arrives total_ is 0
 * and step does nothing.
 */
#include "platform/gtk/find_bar.h"

namespace orvan::gtk {
namespace {

// The wrap-around has to stay in line with step, whose arithmetic wraps the shown place in the
// same way.
constexpr guint kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Beyond this the count stops; a page with more shows this many.
constexpr guint kMaxMatches = 1000;

// Over the page the bar needs a background of its own.
constexpr const char* kStyle =
    "box.orvan-find { background-color: @theme_bg_color; padding: 4px 6px;"
    " border: 1px solid @borders; border-top: none; border-radius: 0 0 6px 6px; }";

GtkWidget* icon_button(const char* icon, const std::string& tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip.c_str());
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  // The keyboard stays in the box while the buttons are clicked.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, GtkOverlay* overlay, const platform::FindBarTexts& texts)
    : view_(view), not_found_(texts.not_found) {
  controller_ = retain(webkit_web_view_get_find_controller(view));

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkStyleContext* style = gtk_widget_get_style_context(box);
  gtk_style_context_add_class(style, "orvan-find");
  GObjectPtr<GtkCssProvider> css = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kStyle, -1, nullptr);
  // The provider is added to this box's style context alone, so the rule does not reach other
  // widgets.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GtkWidget* entry = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), texts.placeholder.c_str());
  gtk_widget_set_tooltip_text(entry, texts.placeholder.c_str());
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 24);
  GtkWidget* count = gtk_label_new("");
  // Room for the longest count, "1000/1000" with its 9 characters, so that the bar keeps its width
  // as the numbers change.
  gtk_label_set_width_chars(GTK_LABEL(count), 10);
  GtkWidget* previous = icon_button("go-up-symbolic", texts.previous);
  GtkWidget* next = icon_button("go-down-symbolic", texts.next);
  GtkWidget* close = icon_button("window-close-symbolic", texts.close);
  for (GtkWidget* part : {entry, count, previous, next, close}) {
    gtk_box_pack_start(GTK_BOX(box), part, FALSE, FALSE, 0);
  }

  GtkWidget* revealer = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_widget_set_halign(revealer, GTK_ALIGN_END);
  gtk_widget_set_valign(revealer, GTK_ALIGN_START);
  gtk_widget_set_margin_end(revealer, 16);
  gtk_container_add(GTK_CONTAINER(revealer), box);
  gtk_overlay_add_overlay(overlay, revealer);
  // This marks the widgets visible, but a revealer starts with its child hidden, so nothing
  // appears until open.
  gtk_widget_show_all(revealer);

  revealer_ = retain(revealer);
  entry_ = retain(entry);
  count_ = retain(count);
  previous_ = retain(previous);
  next_ = retain(next);
  close_ = retain(close);

  // A connected handler runs before the entry's own key handling, which lets on_entry_key take
  // Enter and Escape first.
  g_signal_connect(entry, "key-press-event", G_CALLBACK(&FindBar::on_entry_key), this);
  g_signal_connect(entry, "search-changed", G_CALLBACK(&FindBar::on_search_changed), this);
  g_signal_connect(previous, "clicked", G_CALLBACK(&FindBar::on_previous), this);
  g_signal_connect(next, "clicked", G_CALLBACK(&FindBar::on_next), this);
  g_signal_connect(close, "clicked", G_CALLBACK(&FindBar::on_close), this);
  g_signal_connect(controller_.get(), "counted-matches", G_CALLBACK(&FindBar::on_counted), this);
  g_signal_connect(controller_.get(), "failed-to-find-text", G_CALLBACK(&FindBar::on_failed), this);
}

// The controller belongs to the view and lives on after the bar, so a handler left on it would be
// called with a dangling pointer. The revealer and the count label have no handlers and need no
// such step.
FindBar::~FindBar() {
  for (GObject* object :
       {G_OBJECT(controller_.get()), G_OBJECT(entry_.get()), G_OBJECT(previous_.get()),
        G_OBJECT(next_.get()), G_OBJECT(close_.get())}) {
    g_signal_handlers_disconnect_by_data(object, this);
  }
}

void FindBar::open() {
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), TRUE);
  // Selects what the box holds, so that typing replaces it.
  gtk_widget_grab_focus(entry_.get());
  // Called directly because close ended the last search and reopening does not change the text, so
  // no search-changed signal would come.
  search();
}

void FindBar::close() {
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), FALSE);
  // Only the search ends; the text stays in the box for the next open.
  webkit_find_controller_search_finish(controller_.get());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
  total_ = 0;
  current_ = 0;
  if (!text || !*text) {
    // Emptying the box ends the running search, which also takes the marks off the page.
    webkit_find_controller_search_finish(controller_.get());
    gtk_label_set_text(GTK_LABEL(count_.get()), "");
    return;
  }
  // The first match found is taken as number 1; on_counted corrects this if there turn out to be
  // none.
  current_ = 1;
  // Count and search get the same text, options and limit, so that the number shown belongs to the
  // matches marked.
  webkit_find_controller_count_matches(controller_.get(), text, kFindOptions, kMaxMatches);
  webkit_find_controller_search(controller_.get(), text, kFindOptions, kMaxMatches);
}

void FindBar::step(bool forward) {
  // Besides having nowhere to go, a total of 0 would make the remainders below divide by zero.
  if (total_ == 0) return;
  if (forward) {
    webkit_find_controller_search_next(controller_.get());
    // With 5 matches, 2 becomes 3 and 5 becomes 5 % 5 + 1 = 1.
    current_ = current_ % total_ + 1;
  } else {
    webkit_find_controller_search_previous(controller_.get());
    // With 5 matches, 3 becomes 6 % 5 + 1 = 2 and 1 becomes 4 % 5 + 1 = 5. The total is added
    // before 2 is taken off because the numbers are unsigned; current_ is at least 1 here, so the
    // sum does not drop below zero.
    current_ = (current_ + total_ - 2) % total_ + 1;
  }
  show_count();
}

void FindBar::show_count() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
  // An empty box is checked first, so that it shows nothing rather than the "not found" text.
  if (!text || !*text) {
    gtk_label_set_text(GTK_LABEL(count_.get()), "");
  } else if (total_ == 0) {
    gtk_label_set_text(GTK_LABEL(count_.get()), not_found_.c_str());
  } else {
    const std::string shown = std::to_string(current_) + "/" + std::to_string(total_);
    gtk_label_set_text(GTK_LABEL(count_.get()), shown.c_str());
  }
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // Enter goes forward, Shift+Enter back. TRUE keeps the key from the entry.
      bar->step((event->state & GDK_SHIFT_MASK) == 0);
      return TRUE;
    case GDK_KEY_Escape:
      bar->close();
      return TRUE;
    default:
      // Other keys go on to the entry, where typing raises search-changed.
      return FALSE;
  }
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

void FindBar::on_previous(GtkButton*, gpointer self) {
  static_cast<FindBar*>(self)->step(false);
}

void FindBar::on_next(GtkButton*, gpointer self) {
  static_cast<FindBar*>(self)->step(true);
}

void FindBar::on_close(GtkButton*, gpointer self) {
  static_cast<FindBar*>(self)->close();
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  bar->total_ = count;
  // Keeps current_ within 1 to count, or at 0 when there are no matches: place 4 with a count of 2
  // becomes 2, and place 0 with a count of 3 becomes 1 on the next line.
  if (bar->current_ > count) bar->current_ = count;
  if (count > 0 && bar->current_ == 0) bar->current_ = 1;
  bar->show_count();
}

void FindBar::on_failed(WebKitFindController*, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  // Both go to 0 together, which also stops step until a later count finds matches.
  bar->total_ = 0;
  bar->current_ = 0;
  bar->show_count();
}

}  // namespace orvan::gtk
