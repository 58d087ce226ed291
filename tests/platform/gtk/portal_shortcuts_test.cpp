// The portal's global shortcuts on a private session bus, against a GlobalShortcuts portal in
// this process that opens the session and binds at once, as a desktop would after the user
// agreed.
#include "platform/gtk/portal_shortcuts.h"

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/handle.h"
#include "support/private_bus.h"

namespace orvan::gtk {
namespace {

using namespace std::chrono_literals;
using test_support::spin_for;
using test_support::spin_until;

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

// Only the methods the shell calls are declared, and GDBus itself turns down a call to any other.
// The signals can be sent without being declared here.
constexpr const char* kXml = R"XML(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
  </interface>
</node>)XML";

// The caller's unique name as the portal's object paths spell it.
std::string path_part(const char* sender) {
  // Skips the leading colon and turns dots into underscores, as neither may stand in an object
  // path: ":1.42" becomes "1_42".
  std::string part(sender + 1);
  for (char& c : part) {
    if (c == '.') c = '_';
  }
  return part;
}

// Plays both steps of a binding. CreateSession opens a session and BindShortcuts answers with one
// key, each through a request object whose Response signal carries the result.
class Portal {
 public:
  // The object is in place before the name is taken, so a client that finds the portal can call it
  // straight away.
  explicit Portal(GObjectPtr<GDBusConnection> connection) : connection_(std::move(connection)) {
    info_.reset(g_dbus_node_info_new_for_xml(kXml, nullptr));
    static const GDBusInterfaceVTable vtable = {&Portal::on_method, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_.get(), kPath, info_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    EXPECT_TRUE(test_support::own_name(connection_.get(), kName));
  }
  ~Portal() { g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr); }

  std::string unique_name() const { return g_dbus_connection_get_unique_name(connection_.get()); }
  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, signal, parameters,
                                  nullptr);
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
  }

  // Empty until CreateSession has been called. Tests read it to build signals for the very session
  // that the shell holds.
  std::string session;  // the session's path once created

 private:
  static void on_method(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto* self = static_cast<Portal*>(data);
    // The interface declares just two methods, so what is not CreateSession is BindShortcuts.
    const bool create = g_strcmp0(method, "CreateSession") == 0;
    // The options are the only argument of CreateSession but the fourth of BindShortcuts, after
    // the session, the shortcuts and a string.
    VariantPtr options(g_variant_get_child_value(params, create ? 0 : 3));
    const char* token = "t";
    // The token points into options, so that variant has to live until the path is built. Without
    // a token in the options, "t" stays.
    g_variant_lookup(options.get(), "handle_token", "&s", &token);
    // Built from the caller's name and its token, so the caller can work out the path beforehand
    // and listen there. For ":1.42" with the token "x" it ends in "/request/1_42/x".
    const std::string request = std::string(kPath) + "/request/" + path_part(sender) + "/" + token;
    // The method's reply carries only the request's path; what came of the request follows in the
    // signal below.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    if (create) {
      // The last part is fixed, so anyone who knows the shell's bus name can guess the path.
      // Knowing it must therefore not be enough to trigger a shortcut.
      self->session = std::string(kPath) + "/session/" + path_part(sender) + "/orvan_desktop";
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_object_path(self->session.c_str()));
    } else {
      // One shortcut under the id "toggle", the id that the fixture binds, with the keys the
      // desktop settled on.
      g_variant_builder_add(&results, "{sv}", "shortcuts",
                            g_variant_new_parsed("[('toggle', {'trigger_description': "
                                                 "<'Ctrl+Shift+E'>})]"));
    }
    // Addressed to the caller alone and sent right after the reply. A caller that started
    // listening only once it had the reply could miss it.
    g_dbus_connection_emit_signal(bus, sender, request.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", 0u, &results), nullptr);
  }

  GObjectPtr<GDBusConnection> connection_;
  Handle<GDBusNodeInfo, g_dbus_node_info_unref> info_;
};

class PortalShortcutsOnBus : public test_support::PrivateBus {
 protected:
  void TearDown() override {
    // The shortcuts are let go while their bus is still running.
    shortcuts_.reset();
    PrivateBus::TearDown();
  }

  // Bound with the toggle action, its reports recorded.
  PortalShortcuts& bound() {
    // A second call in the same test would replace the object and leave earlier references
    // dangling.
    shortcuts_ = std::make_unique<PortalShortcuts>();
    // The handlers are set before the binding starts, so that no report can come in unrecorded.
    shortcuts_->set_events({
        [this](const std::string& id) { activated.push_back(id); },
        [this](const platform::BoundShortcuts& keys) { changed.push_back(keys); },
    });
    // Empty until the callback has run, which tells a binding still under way from one that
    // failed.
    std::optional<Result<platform::BoundShortcuts>> outcome;
    shortcuts_->bind({{"toggle", "Göster/gizle", std::nullopt}},
                     [&](Result<platform::BoundShortcuts> done) { outcome = std::move(done); });
    EXPECT_TRUE(spin_until([&] { return outcome.has_value(); })) << "the binding";
    // The error text is read only when there is an outcome and it failed, so the message can be
    // built in each case.
    EXPECT_TRUE(outcome && *outcome) << (outcome && !*outcome ? outcome->error() : "");
    return *shortcuts_;
  }

  // Filled by the handlers in order of arrival; the tests expect both to be empty until an
  // accepted signal comes in.
  std::vector<std::string> activated;
  std::vector<platform::BoundShortcuts> changed;

 private:
  std::unique_ptr<PortalShortcuts> shortcuts_;
};

// Builds the body of an Activated signal with empty options. The 64-bit zero has to be spelled
// out: the format reads a 64-bit argument there, and a plain 0 would be passed as an int.
VariantPtr activation(const std::string& session, const char* id) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  return VariantPtr(
      g_variant_ref_sink(g_variant_new("(osta{sv})", session.c_str(), id, guint64{0}, &options)));
}

// Builds the body of a ShortcutsChanged signal for the one shortcut "toggle". The inner dictionary
// goes into the list and the list into the signal, each builder being used up by the step that
// takes it.
VariantPtr new_keys(const std::string& session, const char* keys) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "trigger_description", g_variant_new_string(keys));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&list, "(sa{sv})", "toggle", &props);
  return VariantPtr(g_variant_ref_sink(g_variant_new("(oa(sa{sv}))", session.c_str(), &list)));
}

TEST_F(PortalShortcutsOnBus, OnlyThePortalsOwnSignalsForTheSessionAct) {
  // The portal has to be on the bus before bound() runs, or nobody would answer the binding.
  Portal portal(connect());
  PortalShortcuts& shortcuts = bound();
  // An empty session would make the signals below carry no valid object path, and the refusals
  // would then prove nothing.
  ASSERT_FALSE(portal.session.empty());
  const std::string owner = portal.unique_name();

  // Reports as the bus would hand them over, past its own filter: only the portal's count.
  for (const char* sender : {":1.999", "", kName}) {
    shortcuts.portal_signal(sender, "Activated", activation(portal.session, "toggle").get());
    shortcuts.portal_signal(sender, "ShortcutsChanged",
                            new_keys(portal.session, "Ctrl+Alt+Q").get());
  }
  EXPECT_TRUE(activated.empty());
  EXPECT_TRUE(changed.empty());

  // Well-typed signals from another connection, naming the shell's predictable session.
  auto stranger = connect();
  // Path, interface, session and shortcut all match the portal's own signal, so the sending
  // connection is the only thing left to tell them apart.
  g_dbus_connection_emit_signal(stranger.get(), nullptr, kPath, kInterface, "Activated",
                                activation(portal.session, "toggle").get(), nullptr);
  g_dbus_connection_emit_signal(stranger.get(), nullptr, kPath, kInterface, "ShortcutsChanged",
                                new_keys(portal.session, "Ctrl+Alt+Q").get(), nullptr);
  g_dbus_connection_flush_sync(stranger.get(), nullptr, nullptr);
  spin_for(200ms);
  EXPECT_TRUE(activated.empty());
  EXPECT_TRUE(changed.empty());

  // The portal's own, for another session, are not the shell's either.
  portal.emit("Activated", activation(std::string(kPath) + "/session/x/y", "toggle").get());
  // The sender is right this time, so the session's path alone must be enough to turn the signal
  // down.
  spin_for(100ms);
  EXPECT_TRUE(activated.empty());

  // The same body that was refused from the stranger now acts, which shows that the silence above
  // was not for want of a listener.
  portal.emit("Activated", activation(portal.session, "toggle").get());
  ASSERT_TRUE(spin_until([&] { return !activated.empty(); }));
  EXPECT_EQ(activated, std::vector<std::string>{"toggle"});
  // Handed over directly under the portal's unique name, so the handler has run by the time this
  // returns.
  shortcuts.portal_signal(owner.c_str(), "ShortcutsChanged",
                          new_keys(portal.session, "Ctrl+Alt+Q").get());
  // Exactly one report: the earlier changes with the same keys were dropped, not kept for later.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], (platform::BoundShortcuts{{"toggle", "Ctrl+Alt+Q"}}));
}

}  // namespace
}  // namespace orvan::gtk
