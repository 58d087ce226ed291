/*
 * Puts an icon with a menu in the desktop's tray by one of two routes and reports clicks and menu
 * choices through the caller's two handlers. If a StatusNotifierWatcher owns its name on the
 * session bus, an object is exported there and the watcher is told its bus name; the host then
 * reads properties and calls methods on it. Without a watcher, or if exporting fails, a
 * GtkStatusIcon is used. Callbacks carry a raw pointer to the icon object, so its destructor has
 * to detach them, and they arrive through the GLib main loop.
 */
#include "platform/gtk/status_notifier.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace orvan::gtk {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// The object path on the watcher's side; its interface has the same spelling as its bus name, so
// `kWatcherName` serves for both in the registration call.
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Used twice, for the menu server and as the answer to the `Menu` property; if the two differed,
// the host would look for the menu at a path where none is served.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description before it runs our callbacks. Every
// property listed needs a branch in `on_get_property` that returns exactly the type given here,
// and a new method needs handling in `on_method`.
constexpr const char* kItemXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const {
    if (info) g_dbus_node_info_unref(info);
  }
};

// `g_bytes_new` copies the pixels and the pixbuf keeps its own reference to that copy, so
// `options` may go away afterwards. Rows are tightly packed: a 16 pixel icon has a stride of 64
// bytes.
GObjectPtr<GdkPixbuf> icon_pixbuf(const platform::TrayOptions& options) {
  GBytes* bytes = g_bytes_new(options.icon_rgba.data(), options.icon_rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf =
      adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, options.icon_size,
                                      options.icon_size, options.icon_size * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Blocks for at most 2000 ms. A failed or timed-out call counts as no owner, which sends
// `create_tray_icon` to the XEmbed icon.
bool bus_name_has_owner(GDBusConnection* bus, const char* name) {
  GErrorPtr error;
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      &raw);
  error.reset(raw);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// StatusNotifierItem: Activate is the left click; the host shows the menu itself.
class StatusNotifierItem final : public TrayIcon {
 public:
  StatusNotifierItem(GDBusConnection* bus, const platform::TrayOptions& options,
                     platform::TrayEventHandler on_event, platform::TrayMenuHandler on_menu)
      : bus_(retain(bus)),
        id_(options.id),
        tooltip_(options.tooltip),
        on_event_(std::move(on_event)),
        on_menu_(std::move(on_menu)) {
    // IconPixmap wants ARGB32 in network byte order.
    for (std::size_t i = 0; i + 3 < options.icon_rgba.size(); i += 4) {
      // The source order is R, G, B, A, so alpha moves to the front: bytes 10 20 30 ff become ff
      // 10 20 30. Writing single bytes gives the same result on any host byte order.
      argb_.push_back(options.icon_rgba[i + 3]);
      argb_.push_back(options.icon_rgba[i]);
      argb_.push_back(options.icon_rgba[i + 1]);
      argb_.push_back(options.icon_rgba[i + 2]);
    }
    icon_size_ = options.icon_size;
    build_menu(options);
  }

  // The watch, the name and the object each hold a raw `this`. An id stays 0 until `start` has
  // obtained it, so an item whose `start` stopped early gives back just what it got.
  ~StatusNotifierItem() override {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (registration_id_) g_dbus_connection_unregister_object(bus_.get(), registration_id_);
    if (root_) g_signal_handlers_disconnect_by_data(root_.get(), this);
  }

  // Exports the object before asking for the bus name, so a host that hears of the name finds
  // something to read at the path. False comes with a text in `error`, and the caller then
  // destroys the item.
  bool start(std::string& error) {
    GError* raw = nullptr;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info(
        g_dbus_node_info_new_for_xml(kItemXml, &raw));
    // Takes ownership of the parse error, if there was one. Past the check below `raw` is still
    // null, as GLib requires of an error location, and can be used again for the registration.
    GErrorPtr parse_error(raw);
    if (!info) {
      error = parse_error ? parse_error->message : "tray interface";
      return false;
    }
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property, nullptr, {}};
    // GDBus takes its own reference to the interface description, so `info` may be freed when this
    // function returns. The setter slot in the table is null because all the properties are
    // read-only.
    registration_id_ = g_dbus_connection_register_object(
        bus_.get(), kItemPath, g_dbus_node_info_lookup_interface(info.get(), kItemInterface),
        &vtable, this, nullptr, &raw);
    GErrorPtr register_error(raw);
    if (!registration_id_) {
      error = register_error ? register_error->message : "tray object";
      return false;
    }
    // Process 4321 asks for org.kde.StatusNotifierItem-4321-1. The name is kept in a member
    // because `register_with_watcher` sends it later, from a callback.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // Returns before the name is owned; `on_name_acquired` runs later from the main loop and does
    // the first registration that can rely on it.
    own_id_ =
        g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     &StatusNotifierItem::on_name_acquired, nullptr, this, nullptr);
    // A watcher that starts (or restarts) later learns about us again.
    watch_id_ = g_bus_watch_name_on_connection(
        bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &StatusNotifierItem::on_watcher_appeared, nullptr, this, nullptr);
    return true;
  }

  // Store first, then signal: the signal carries no text, and a host answers it by reading the
  // `ToolTip` property, which is built from this member.
  void set_tooltip(const std::string& tooltip) override {
    tooltip_ = tooltip;
    emit("NewToolTip");
  }

  void set_title(const std::string& title) override {
    title_ = title;
    emit("NewTitle");
  }

 private:
  // Mirrors the entries in order under an invisible root. An entry with an empty id becomes a
  // separator and gets neither stored id nor handler, so it can't reach `on_menu_`.
  void build_menu(const platform::TrayOptions& options) {
    server_ = adopt(dbusmenu_server_new(kMenuPath));
    root_ = adopt(dbusmenu_menuitem_new());
    for (const auto& entry : options.menu) {
      GObjectPtr<DbusmenuMenuitem> item = adopt(dbusmenu_menuitem_new());
      if (entry.id.empty()) {
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      } else {
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                       entry.label.c_str());
        // The item owns a copy of the id and frees it with itself, so the callback doesn't depend
        // on `options`, which may be gone by then.
        g_object_set_data_full(G_OBJECT(item.get()), "orvan-id", g_strdup(entry.id.c_str()),
                               g_free);
        g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(&StatusNotifierItem::on_item_activated), this);
      }
      // The root takes its own reference, so the local one can be dropped at the end of each
      // round.
      dbusmenu_menuitem_child_append(root_.get(), item.get());
    }
    dbusmenu_server_set_root(server_.get(), root_.get());
  }

  // The null destination makes this a broadcast, so every listening host gets it. It sends no
  // arguments, which fits `NewTitle` and `NewToolTip`; `NewStatus` is declared with one and would
  // need it passed.
  void emit(const char* signal) {
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, signal, nullptr,
                                  nullptr);
  }

  // Builds a list holding one image: width, height and the ARGB bytes. The result is a floating
  // value that its receiver takes over, so each use needs a fresh call and nothing here releases
  // it.
  GVariant* pixmap() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb_.data(), argb_.size(), 1);
    // The `@` inserts the ready-made byte array as it is and takes over its floating reference.
    g_variant_builder_add(&builder, "(ii@ay)", icon_size_, icon_size_, bytes);
    return g_variant_builder_end(&builder);
  }

  static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer self) {
    auto* tray = static_cast<StatusNotifierItem*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "orvan-id"));
    if (id && tray->on_menu_) tray->on_menu_(id);
  }

  static void on_name_acquired(GDBusConnection*, const char*, gpointer self) {
    static_cast<StatusNotifierItem*>(self)->register_with_watcher();
  }

  // Also runs for a watcher that is already there when the watch begins, perhaps before our name
  // is owned. The call from `on_name_acquired` covers that case, so one watcher can be told twice.
  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    static_cast<StatusNotifierItem*>(self)->register_with_watcher();
  }

  // Sent without waiting: there is no reply callback, so a refusal or a watcher that has just left
  // goes unnoticed here. The next watcher to appear triggers another attempt.
  void register_with_watcher() {
    g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    auto* tray = static_cast<StatusNotifierItem*>(self);
    // Answers with an empty result before the handler runs, so the host isn't kept waiting by
    // whatever the handler does. This also uses up `invocation`, which mustn't be touched
    // afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name(method);
    // The protocol reports a finished click, with no separate press and release, so one `Up` event
    // stands for it. `ContextMenu` gives Right and Up; `Scroll` is answered but raises no event.
    TrayEvent event{TrayEventKind::Click, MouseButton::Left, ButtonState::Up};
    if (name == "SecondaryActivate") {
      event.button = MouseButton::Middle;
    } else if (name == "ContextMenu") {
      event.button = MouseButton::Right;
    } else if (name != "Activate") {
      return;
    }
    if (tray->on_event_) tray->on_event_(event);
  }

  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* property, GError**, gpointer self) {
    auto* tray = static_cast<StatusNotifierItem*>(self);
    const std::string_view name(property);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(tray->id_.c_str());
    if (name == "Title") return g_variant_new_string(tray->title_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return g_variant_new_string("");
    if (name == "IconPixmap") return tray->pixmap();
    // Tells the host that a left click should call `Activate` rather than open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    if (name == "ToolTip") {
      // The format must match the `ToolTip` type in the XML, with the `@` part taking over the
      // value from `pixmap`. The tooltip text goes into the third field, the title.
      return g_variant_new("(s@a(iiay)ss)", "", tray->pixmap(), tray->tooltip_.c_str(), "");
    }
    return nullptr;
  }

  // Holds a reference of its own, so the connection outlasts the destructor's calls on it.
  GObjectPtr<GDBusConnection> bus_;
  std::string id_;
  std::string tooltip_;
  std::string title_;
  // Converted once in the constructor and then only read, by each `IconPixmap` or `ToolTip`
  // request.
  std::vector<unsigned char> argb_;
  int icon_size_ = 16;
  platform::TrayEventHandler on_event_;
  platform::TrayMenuHandler on_menu_;
  GObjectPtr<DbusmenuServer> server_;
  GObjectPtr<DbusmenuMenuitem> root_;
  std::string bus_name_;
  guint registration_id_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
};

// GTK marks GtkStatusIcon and its functions as deprecated; this silences those warnings for the
// class below and no further.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// The XEmbed system tray, for panels that do not host StatusNotifierItems.
class XEmbedTrayIcon final : public TrayIcon {
 public:
  XEmbedTrayIcon(const platform::TrayOptions& options, platform::TrayEventHandler on_event,
                 platform::TrayMenuHandler on_menu)
      : on_event_(std::move(on_event)), on_menu_(std::move(on_menu)) {
    GObjectPtr<GdkPixbuf> pixbuf = icon_pixbuf(options);
    icon_ = adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    gtk_status_icon_set_name(icon_.get(), options.id.c_str());
    gtk_status_icon_set_tooltip_text(icon_.get(), options.tooltip.c_str());
    // Takes a real reference, since the menu has no parent widget here that would keep it alive
    // between popups.
    menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    for (const auto& entry : options.menu) {
      GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.id.empty()) {
        g_object_set_data_full(G_OBJECT(item), "orvan-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&XEmbedTrayIcon::on_item), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    // Makes the items visible; the menu itself opens only when `on_popup` runs.
    gtk_widget_show_all(menu_);
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(&XEmbedTrayIcon::on_button),
                     this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(&XEmbedTrayIcon::on_button),
                     this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(&XEmbedTrayIcon::on_popup), this);
    gtk_status_icon_set_visible(icon_.get(), TRUE);
  }

  // The icon's handlers go first so that none can run with a dead `this`. Destroying the menu
  // takes its items and their handlers with it, and the unref then gives up the reference taken in
  // the constructor.
  ~XEmbedTrayIcon() override {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }

  void set_tooltip(const std::string& tooltip) override {
    gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  }

  void set_title(const std::string& title) override {
    gtk_status_icon_set_title(icon_.get(), title.c_str());
  }

 private:
  // Serves both press and release. GDK sends a double click as press, release, press, double
  // press, release, so the handler sees a Click `Down` and `Up`, another Click `Down`, then a
  // DoubleClick `Down` and a last Click `Up`.
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<XEmbedTrayIcon*>(self);
    TrayEvent e{TrayEventKind::Click, MouseButton::Left,
                event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down};
    if (event->type == GDK_2BUTTON_PRESS) e.kind = TrayEventKind::DoubleClick;
    if (event->button == 2) e.button = MouseButton::Middle;
    if (event->button == 3) e.button = MouseButton::Right;
    if (tray->on_event_) tray->on_event_(e);
    // FALSE lets GTK go on handling the event, which is what leads to `popup-menu` on a right
    // click.
    return FALSE;
  }

  static void on_popup(GtkStatusIcon*, guint, guint, gpointer self) {
    auto* tray = static_cast<XEmbedTrayIcon*>(self);
    // With a null trigger event GTK falls back on the event being handled now, so this has to be
    // called from within the signal.
    gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_), nullptr);
  }

  static void on_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<XEmbedTrayIcon*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "orvan-id"));
    if (id && tray->on_menu_) tray->on_menu_(id);
  }

  platform::TrayEventHandler on_event_;
  platform::TrayMenuHandler on_menu_;
  GObjectPtr<GtkStatusIcon> icon_;
  GtkWidget* menu_;  // our own reference, dropped in the destructor
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

// Null is returned only for an image of the wrong size. The choice of route is made once: a
// watcher that starts later doesn't replace an XEmbed icon.
std::unique_ptr<TrayIcon> create_tray_icon(const platform::TrayOptions& options,
                                           platform::TrayEventHandler on_event,
                                           platform::TrayMenuHandler on_menu, std::string& error) {
  // Both routes read four bytes per pixel of a square image, and the pixbuf trusts the size it is
  // given. A 22 pixel icon needs exactly 1936 bytes.
  if (options.icon_rgba.size() !=
      static_cast<std::size_t>(options.icon_size * options.icon_size * 4)) {
    error = "tray icon image";
    return nullptr;
  }
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (bus && bus_name_has_owner(bus.get(), kWatcherName)) {
    // The handlers are copied here, not moved, because the XEmbed icon below still needs them if
    // `start` fails.
    auto item = std::make_unique<StatusNotifierItem>(bus.get(), options, on_event, on_menu);
    if (item->start(error)) return item;
  }
  return std::make_unique<XEmbedTrayIcon>(options, std::move(on_event), std::move(on_menu));
}

}  // namespace orvan::gtk
