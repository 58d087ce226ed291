/*
 * Publishes the tray icon as a D-Bus object and keeps track of whether a panel displays it. The
 * constructor converts the images and builds the menu; start() then exports the object, claims a
 * bus name and looks out for the watcher. From there callbacks drive it: the name or the watcher
 * appearing sends a registration, its success asks whether a host exists, and the answer ends in
 * set_hosted(), which tells the owner. Panels read the state through on_get_property and report
 * clicks through on_method, while menu choices come back through on_item_activated.
 */
#include "platform/gtk/status_notifier_item.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <vector>

#include "platform/gtk/handle.h"
#include "platform/gtk/tray_images.h"

namespace orvan::gtk {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;

// Doubles as the watcher's interface name in the calls and the signal subscription below.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
// The menu server exports its menu here and the Menu property hands out the same path, so the two
// must agree.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";

// GDBus checks incoming calls against this description. The interface name must equal
// kItemInterface, or the lookup in start() finds nothing to register, and a property added here
// needs its own branch in on_get_property.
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

using NodeInfoPtr = Handle<GDBusNodeInfo, g_dbus_node_info_unref>;

// GLib holds raw pointers to this object as callback data, so it has to stay at one address for
// its whole life.
class StatusNotifierItem final : public TrayIcon {
 public:
  StatusNotifierItem(GDBusConnection* bus, const platform::TrayOptions& options,
                     const TrayPicture& picture, platform::TrayEventHandler on_event,
                     platform::TrayMenuHandler on_menu, ShownChanged on_shown)
      : bus_(retain(bus)),
        id_(options.id),
        tooltip_(options.tooltip),
        on_event_(std::move(on_event)),
        on_menu_(std::move(on_menu)),
        on_shown_(std::move(on_shown)),
        icon_name_(picture.themed_name),
        calls_(adopt(g_cancellable_new())) {
    // IconPixmap wants ARGB32 in network byte order, one image per size.
    for (const TrayImage& image : picture.images) {
      Pixmap& pixmap = pixmaps_.emplace_back(Pixmap{image.size, {}});
      pixmap.argb.reserve(image.rgba.size());
      // Moves alpha from last to first: the RGBA bytes 10 20 30 255 become 255 10 20 30. Writing
      // single bytes gives the same order on any host. The bound i + 3 leaves out a trailing group
      // of fewer than four bytes.
      for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        pixmap.argb.push_back(image.rgba[i + 3]);
        pixmap.argb.push_back(image.rgba[i]);
        pixmap.argb.push_back(image.rgba[i + 1]);
        pixmap.argb.push_back(image.rgba[i + 2]);
      }
    }
    build_menu(options);
  }

  ~StatusNotifierItem() override {
    // Replies still on their way must not reach this object.
    g_cancellable_cancel(calls_.get());
    // An id of zero means start() stopped before that step, so an item that failed halfway undoes
    // only what it had done.
    if (signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_id_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (registration_id_) g_dbus_connection_unregister_object(bus_.get(), registration_id_);
    if (root_) g_signal_handlers_disconnect_by_data(root_.get(), this);
  }

  // The object is exported before the name is requested, so whoever sees the name can already read
  // the properties. Only parsing and exporting can fail here; the outcome of the name request and
  // of the registration arrives later through callbacks.
  Result<> start() {
    ErrorSlot parse_error;
    NodeInfoPtr info(g_dbus_node_info_new_for_xml(kItemXml, parse_error.out()));
    if (!info) return error(parse_error.message("tray interface"));
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property, nullptr, {}};
    ErrorSlot register_error;
    // The connection keeps its own reference to the interface description, so `info` may be
    // released when start() returns. A second item on the same connection would fail here, because
    // the path and interface are already taken.
    registration_id_ = g_dbus_connection_register_object(
        bus_.get(), kItemPath, g_dbus_node_info_lookup_interface(info.get(), kItemInterface),
        &vtable, this, nullptr, register_error.out());
    if (!registration_id_) return error(register_error.message("tray object"));
    // Process 4242 asks for "org.kde.StatusNotifierItem-4242-1". The string is kept because each
    // registration sends it again.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    own_id_ =
        g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     &StatusNotifierItem::on_name_acquired, nullptr, this, nullptr);
    // A watcher that starts (or restarts) later learns about us again; one that goes takes
    // its hosts with it.
    watch_id_ =
        g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &StatusNotifierItem::on_watcher_appeared,
                                       &StatusNotifierItem::on_watcher_vanished, this, nullptr);
    // Panels register and unregister as hosts with the watcher while it runs.
    signal_id_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &StatusNotifierItem::on_watcher_signal, this, nullptr);
    return {};
  }

  // Both flags are needed: a host signal can set hosted_ before the watcher has accepted this
  // item, and an accepted item is still invisible without a host.
  bool shown() const override { return registered_ && hosted_; }

  void set_tooltip(const std::string& tooltip) override {
    // Stored before the signal goes out, because NewToolTip carries no text: a panel reads the
    // ToolTip property again and gets whatever is stored by then.
    tooltip_ = tooltip;
    emit("NewToolTip");
  }

  void set_title(const std::string& title) override {
    title_ = title;
    emit("NewTitle");
  }

 private:
  // Runs once, from the constructor; the entries are not changed afterwards. An entry with an
  // empty id becomes a separator, which gets no label and no activation handler.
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
        // The item owns this copy of the id and frees it with itself, so activation does not
        // depend on `options` still being there.
        g_object_set_data_full(G_OBJECT(item.get()), kMenuItemIdKey, g_strdup(entry.id.c_str()),
                               g_free);
        g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(&StatusNotifierItem::on_item_activated), this);
      }
      dbusmenu_menuitem_child_append(root_.get(), item.get());
    }
    dbusmenu_server_set_root(server_.get(), root_.get());
  }

  void emit(const char* signal) {
    // The null destination broadcasts the signal to every listener on the bus, and no failure is
    // looked at.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, signal, nullptr,
                                  nullptr);
  }

  // Returns a floating reference that the caller hands on to GVariant or GDBus. The pixel bytes
  // are copied, and each size is written twice because the images are square. With no images the
  // result is an empty array.
  GVariant* pixmap() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const Pixmap& p : pixmaps_) {
      GVariant* bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", p.size, p.size, bytes);
    }
    return g_variant_builder_end(&builder);
  }

  static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer self) {
    auto* tray = static_cast<StatusNotifierItem*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kMenuItemIdKey));
    if (id && tray->on_menu_) tray->on_menu_(id);
  }

  static void on_name_acquired(GDBusConnection*, const char*, gpointer self) {
    static_cast<StatusNotifierItem*>(self)->register_with_watcher();
  }

  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    static_cast<StatusNotifierItem*>(self)->register_with_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
    auto* tray = static_cast<StatusNotifierItem*>(self);
    // registered_ is cleared as well, since otherwise a host reported by a restarted watcher would
    // count before that watcher had accepted the item.
    tray->registered_ = false;
    tray->set_hosted(false);
  }

  static void on_watcher_signal(GDBusConnection*, const char*, const char*, const char*,
                                const char* signal, GVariant*, gpointer self) {
    const std::string_view name(signal);
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
      // An unregistered host may leave others behind: the watcher knows.
      static_cast<StatusNotifierItem*>(self)->ask_for_host();
    }
  }

  // With a watcher already running at startup both the acquired name and the watcher's appearance
  // lead here, so the request can go out twice and each success asks for the host again.
  void register_with_watcher() {
    g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, calls_.get(),
                           &StatusNotifierItem::on_registered, this);
  }

  static void on_registered(GObject* source, GAsyncResult* result, gpointer self) {
    ErrorSlot failure;
    VariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failure.out()));
    // The destructor cancels pending calls, yet their callbacks still run afterwards. `self` then
    // points to a destroyed object, so this check has to come before any use of it.
    if (failure.cancelled()) return;
    auto* tray = static_cast<StatusNotifierItem*>(self);
    tray->registered_ = reply != nullptr;
    if (tray->registered_) {
      // The owner is not told yet: the host answer follows and reports through set_hosted(),
      // whichever way it turns out.
      tray->ask_for_host();
    } else {
      tray->set_hosted(false);
    }
  }

  // Reads the property afresh instead of counting host signals. A reply that is not a single
  // variant fails the call and so counts as no host.
  void ask_for_host() {
    g_dbus_connection_call(
        bus_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, kHostProperty), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, calls_.get(), &StatusNotifierItem::on_host_answer, this);
  }

  static void on_host_answer(GObject* source, GAsyncResult* result, gpointer self) {
    ErrorSlot failure;
    VariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failure.out()));
    if (failure.cancelled()) return;
    // Stays false if the call failed or the property is not a boolean, so only a clear yes makes
    // the item count as hosted.
    bool hosted = false;
    if (reply) {
      GVariant* raw = nullptr;
      g_variant_get(reply.get(), "(v)", &raw);
      // g_variant_get returned a new reference to the inner value, which this handle releases.
      VariantPtr value(raw);
      hosted = value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
               g_variant_get_boolean(value.get());
    }
    static_cast<StatusNotifierItem*>(self)->set_hosted(hosted);
  }

  // Stores the flag before the callback, which reads shown(). It notifies even when the value is
  // unchanged, so the receiver has to compare for itself, as PanelTray::follow does.
  void set_hosted(bool hosted) {
    hosted_ = hosted;
    if (on_shown_) on_shown_();
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    auto* tray = static_cast<StatusNotifierItem*>(self);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name(method);
    // Starts as the event for Activate; the other two click methods change only the button. Scroll
    // leaves without an event, and the coordinates of a click are not passed on.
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
    if (name == "IconName") return g_variant_new_string(tray->icon_name_.c_str());
    if (name == "IconPixmap") return tray->pixmap();
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    if (name == "ToolTip") {
      // The tooltip text goes into the first of the two strings after the images, and the icon
      // images are sent along with it.
      return g_variant_new("(s@a(iiay)ss)", "", tray->pixmap(), tray->tooltip_.c_str(), "");
    }
    return nullptr;
  }

  GObjectPtr<GDBusConnection> bus_;
  std::string id_;
  std::string tooltip_;
  std::string title_;
  struct Pixmap {
    int size;
    std::vector<unsigned char> argb;
  };
  std::vector<Pixmap> pixmaps_;
  platform::TrayEventHandler on_event_;
  platform::TrayMenuHandler on_menu_;
  ShownChanged on_shown_;
  std::string icon_name_;           // empty unless the icon theme has it
  GObjectPtr<GCancellable> calls_;  // cancelled when the item goes
  bool registered_ = false;         // the watcher accepted the item
  bool hosted_ = false;             // the watcher reports a host
  GObjectPtr<DbusmenuServer> server_;
  GObjectPtr<DbusmenuMenuitem> root_;
  std::string bus_name_;
  guint registration_id_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  guint signal_id_ = 0;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_status_notifier_item(
    GDBusConnection* bus, const platform::TrayOptions& options, const TrayPicture& picture,
    platform::TrayEventHandler on_event, platform::TrayMenuHandler on_menu, ShownChanged on_shown) {
  // Allocated before start() so that the address given to GLib stays valid when the pointer is
  // moved to the caller. On success shown() is still false, as the watcher's answers come only
  // once the main loop runs.
  auto item = std::make_unique<StatusNotifierItem>(bus, options, picture, std::move(on_event),
                                                   std::move(on_menu), std::move(on_shown));
  if (auto started = item->start(); !started) return error(started.error());
  return std::unique_ptr<TrayIcon>(std::move(item));
}

}  // namespace orvan::gtk
