/*
 * Shows an icon through GTK's GtkStatusIcon and turns its signals into the platform callbacks. The
 * constructor picks the image, builds the menu and connects the handlers; from then on GTK calls
 * the static handlers, which get the object back from their user data and call whichever callback
 * is set. Visibility and embedding are separate states: set_visible() changes the first, the tray
 * decides the second, and shown() needs both.
 */
#include "platform/gtk/xembed_tray_icon.h"

#include <gtk/gtk.h>

#include "platform/gtk/handle.h"
#include "platform/gtk/tray_images.h"

namespace orvan::gtk {
namespace {

namespace tray = platform;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// The themed icon where the theme has it, drawn at the tray's size; else the largest image,
// which GTK scales down to it (a small one scaled up turns blurry).
GObjectPtr<GtkStatusIcon> status_icon(const TrayPicture& picture) {
  if (!picture.themed_name.empty()) {
    return adopt(gtk_status_icon_new_from_icon_name(picture.themed_name.c_str()));
  }
  GObjectPtr<GdkPixbuf> pixbuf = largest_pixbuf(picture.images);
  return adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
}

class StatusIcon final : public XEmbedTrayIcon {
 public:
  StatusIcon(const platform::TrayOptions& options, const TrayPicture& picture,
             platform::TrayEventHandler on_event, platform::TrayMenuHandler on_menu,
             ShownChanged on_shown, bool visible)
      : on_event_(std::move(on_event)),
        on_menu_(std::move(on_menu)),
        on_shown_(std::move(on_shown)) {
    icon_ = status_icon(picture);
    gtk_status_icon_set_name(icon_.get(), options.id.c_str());
    gtk_status_icon_set_tooltip_text(icon_.get(), options.tooltip.c_str());
    menu_ = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    for (const auto& entry : options.menu) {
      GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.id.empty()) {
        // The item owns a copy of the id, freed along with it, so options need not outlive the
        // constructor.
        g_object_set_data_full(G_OBJECT(item), kMenuItemIdKey, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&StatusIcon::on_item), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
    }
    // Menu items are created hidden; on a GtkMenu this shows the items but does not pop up the
    // menu.
    gtk_widget_show_all(menu_.get());
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(&StatusIcon::on_button), this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(&StatusIcon::on_button), this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(&StatusIcon::on_popup), this);
    g_signal_connect(icon_.get(), "notify::embedded", G_CALLBACK(&StatusIcon::on_embedded), this);
    gtk_status_icon_set_visible(icon_.get(), visible);
  }

  ~StatusIcon() override {
    // The handlers hold a bare pointer to this object, so they must be gone before it is, even if
    // something else still holds the icon.
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    // Destroying the menu destroys its items too, and with them their "activate" handlers.
    gtk_widget_destroy(menu_.get());
  }

  void set_tooltip(const std::string& tooltip) override {
    gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  }

  void set_title(const std::string& title) override {
    gtk_status_icon_set_title(icon_.get(), title.c_str());
  }

  bool shown() const override {
    return gtk_status_icon_get_visible(icon_.get()) && gtk_status_icon_is_embedded(icon_.get());
  }

  void set_visible(bool visible) override {
    if (static_cast<bool>(gtk_status_icon_get_visible(icon_.get())) == visible) return;
    gtk_status_icon_set_visible(icon_.get(), visible);
    // GTK's state has changed by now, so a callback that reads shown() sees false after hiding.
    // After showing it may still see false, until on_embedded() reports that the tray took the
    // icon.
    if (on_shown_) on_shown_();
  }

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIcon*>(self);
    // Only namespaces and types are looked up before "::", so tray:: still names the namespace
    // alias although the local variable has the same name.
    tray::TrayEvent e{
        tray::TrayEventKind::Click, tray::MouseButton::Left,
        event->type == GDK_BUTTON_RELEASE ? tray::ButtonState::Up : tray::ButtonState::Down};
    // GDK sends a double click as press, release, press, double press, release: the handler gets
    // two Click downs before the DoubleClick and a Click up after it.
    if (event->type == GDK_2BUTTON_PRESS) e.kind = tray::TrayEventKind::DoubleClick;
    if (event->button == 2) e.button = tray::MouseButton::Middle;
    if (event->button == 3) e.button = tray::MouseButton::Right;
    if (tray->on_event_) tray->on_event_(e);
    // FALSE lets GTK go on with the event; TRUE would keep it from emitting "popup-menu" on a
    // right press.
    return FALSE;
  }

  static void on_embedded(GtkStatusIcon*, GParamSpec*, gpointer self) {
    auto* tray = static_cast<StatusIcon*>(self);
    if (tray->on_shown_) tray->on_shown_();
  }

  static void on_popup(GtkStatusIcon*, guint, guint, gpointer self) {
    auto* tray = static_cast<StatusIcon*>(self);
    // Without a trigger event GTK takes the current one, normally the press that led to this
    // signal.
    gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_.get()), nullptr);
  }

  static void on_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<StatusIcon*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kMenuItemIdKey));
    if (id && tray->on_menu_) tray->on_menu_(id);
  }

  platform::TrayEventHandler on_event_;
  platform::TrayMenuHandler on_menu_;
  ShownChanged on_shown_;
  GObjectPtr<GtkStatusIcon> icon_;
  GObjectPtr<GtkWidget> menu_;  // our own reference: the menu has no parent
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::unique_ptr<XEmbedTrayIcon> create_xembed_tray_icon(const platform::TrayOptions& options,
                                                        const TrayPicture& picture,
                                                        platform::TrayEventHandler on_event,
                                                        platform::TrayMenuHandler on_menu,
                                                        ShownChanged on_shown, bool visible) {
  return std::make_unique<StatusIcon>(options, picture, std::move(on_event), std::move(on_menu),
                                      std::move(on_shown), visible);
}

}  // namespace orvan::gtk
