// The desktop side of the session bus for end-to-end tests: a notification
// server, a StatusNotifierWatcher and a screenshot portal that record what the
// shell sends them, one JSON object per line, into a file.
//
//   dbus-peer RECORD_FILE [--notifications | --notifications-silent] [--body-markup] [--watcher]
//             [--file-manager]
//             [--portal PICTURE | --portal-response N|error|silent]
//
// --body-markup: the notification server says it understands body markup. It offers actions,
// and org.orvan.TestPeer.InvokeAction(id, key) on its path makes it report one as a user's
// click would (ActionInvoked).
// The watcher also listens to the signals of every item registered with it and,
// like a panel, reads the changed property again on NewTitle, NewToolTip and
// NewStatus; each signal is recorded with what that read returned.
//
// --portal: org.freedesktop.portal.Desktop with the Screenshot interface; each
// request is answered a moment later, as a user picking an area would, with
// response 0 and the file URI of PICTURE. --portal-response N answers N (1: the
// user cancelled, 2: some other end) without a picture; --portal-response error
// refuses the call with a D-Bus error, --portal-response silent never answers it.
//
// --notifications-silent: the notification server holds its name but never answers
// GetCapabilities or Notify, as a server that hangs; each call is recorded ("capabilities",
// "notify-unanswered").
//
// --file-manager: org.freedesktop.FileManager1, recording the items it is asked to show.
// --color-scheme N: the portal's Settings with org.freedesktop.appearance color-scheme N (read
// as the first version of the interface answers, a variant in a variant);
// org.orvan.TestPeer.SetColorScheme(N) on the portal's path changes it (SettingChanged).
//
// Prints "ready" once its names are owned.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/notifications_interface.h"

namespace {

// Joined after "<node>" and the notification server's interface.
constexpr const char* kOtherInterfacesXml = R"XML(
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
  <interface name="org.orvan.TestPeer">
    <method name="InvokeAction"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
    <method name="SetColorScheme"><arg type="u" direction="in"/></method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)XML";

// State shared by the callbacks, which get it as a raw user-data pointer. It lives on main's stack
// and the main loop runs inside main, so it outlives those calls. The command line fills in the
// settings before anything is registered; after that only callbacks run by the loop change it.
struct Peer {
  std::string record_file;
  bool body_markup = false;
  // One entry per registration, in the order they came, and the answer to
  // RegisteredStatusNotifierItems. Repeats stay in, unlike in listened_items.
  std::vector<std::string> items;
  std::set<std::string> listened_items;
  // Starts at 1 because 0 in Notify's replaces argument means "a new notification", so 0 cannot be
  // handed out as an id.
  guint32 next_id = 1;
  // Names requested from the bus but not yet owned. main counts up and on_acquired counts down;
  // "ready" is printed when it reaches 0.
  int names_pending = 0;
  std::string portal_picture;  // a file URI
  // Written by --color-scheme and SetColorScheme, and returned by Read.
  guint32 color_scheme = 0;
  // Response code of the Response signal. Only 0 carries a picture URI.
  guint32 portal_response = 0;
  std::string portal_call;  // "error", "silent": the Screenshot call is refused, unanswered
  bool notifications_silent = false;
  std::vector<std::unique_ptr<GDBusMethodInvocation, decltype(&g_object_unref)>> unanswered;
};

// A screenshot request waiting for its answer.
struct PortalRequest {
  // Peer and bus are borrowed: both belong to main and outlive the timer. The caller and path are
  // copied, because the strings of the method call are gone by the time the timer fires.
  Peer* peer;
  GDBusConnection* bus;
  std::string caller;
  std::string path;
};

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;
using TextPtr = std::unique_ptr<gchar, decltype(&g_free)>;
using ErrorPtr = std::unique_ptr<GError, decltype(&g_error_free)>;

// Item signals are matched, and changed properties read, at this path and interface only.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// Opens the file for appending and closes it again for each entry, so a test reading the file sees
// an entry as soon as this returns. dump() without an indent escapes line breaks inside strings,
// so a notification body of two lines still makes one line in the file.
void record(Peer& peer, const nlohmann::json& entry) {
  std::ofstream out(peer.record_file, std::ios::app);
  out << entry.dump() << '\n';
}

// The property a host reads again when an item emits `signal`; null for the
// others (NewIcon: the pixmap is of no interest here).
const char* changed_property(const std::string& signal) {
  // The results are string literals, so on_item_signal can put them in the entry and in the Get
  // call without caring about their lifetime.
  if (signal == "NewTitle") return "Title";
  if (signal == "NewToolTip") return "ToolTip";
  if (signal == "NewStatus") return "Status";
  return nullptr;
}

// The text a panel shows for a property value: a string as it is, the title
// of a tooltip (sa(iiay)ss).
nlohmann::json shown_text(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    return g_variant_get_string(value, nullptr);
  // Children of the tooltip tuple count from 0: icon name, pixmaps, title, description. Index 2 is
  // therefore the title. "&s" borrows it from the value, and the JSON string returned here is a
  // copy.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
    const char* title = nullptr;
    g_variant_get_child(value, 2, "&s", &title);
    return title;
  }
  // Any other type is recorded as JSON null, without the "error" key that a failed read adds.
  return nullptr;
}

// Carries a half-filled signal entry across the asynchronous Get. Allocated in on_item_signal and
// freed in on_property_read.
struct SignalRead {
  Peer* peer;
  nlohmann::json entry;
};

// Completes and records the entry begun by on_item_signal. The line is written when the reply
// comes, not when the signal did, so entries for other events may stand before it in the file.
void on_property_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership first, so the entry is freed whether the read succeeded or failed.
  std::unique_ptr<SignalRead> read(static_cast<SignalRead*>(data));
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw),
                   &g_variant_unref);
  ErrorPtr error(raw, &g_error_free);
  if (reply) {
    // Get replies with "(v)": child 0 of the tuple is the variant box, and the value itself has to
    // be taken out of that before its type can be tested.
    VariantPtr value(g_variant_get_child_value(reply.get(), 0), &g_variant_unref);
    VariantPtr unboxed(g_variant_get_variant(value.get()), &g_variant_unref);
    read->entry["text"] = shown_text(unboxed.get());
  } else {
    // GDBus sets the error exactly when there is no reply, so it can be read here. An item that
    // left the bus or took longer than the 5000 ms limit ends up in this branch.
    read->entry["text"] = nullptr;
    read->entry["error"] = error->message;
  }
  record(*read->peer, read->entry);
}

// Records a signal at once when no property belongs to it. Otherwise it hands the entry to
// on_property_read, which records it together with the value read back, so a signal leads to one
// line either way.
void on_item_signal(GDBusConnection* bus, const char* sender, const char*, const char*,
                    const char* signal, GVariant* params, gpointer data) {
  auto& peer = *static_cast<Peer*>(data);
  // FALSE leaves out type annotations, so the recorded text is the plain value form: a single
  // string argument x prints as ('x',).
  TextPtr args(g_variant_print(params, FALSE), &g_free);
  nlohmann::json entry = {
      {"event", "signal"}, {"sender", sender}, {"signal", signal}, {"args", args.get()}};
  const char* property = changed_property(signal);
  if (!property) {
    record(peer, entry);
    return;
  }
  entry["property"] = property;
  // Read from the sender itself: the signal came from the connection that has the item.
  g_dbus_connection_call(bus, sender, kItemPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kItemInterface, property), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &on_property_read,
                         new SignalRead{&peer, std::move(entry)});
}

// Items register more than once (at start and whenever the watcher reappears);
// one subscription per item is enough.
void listen_to_item(GDBusConnection* bus, Peer& peer, const std::string& service) {
  // insert() reports false for a name already in the set, which ends the call before a second
  // subscription would make each signal arrive twice.
  if (!peer.listened_items.insert(service).second) return;
  // The null member lets every signal of the item interface through, including those for which
  // changed_property has no property. The sender and path filters keep other connections and
  // objects out.
  g_dbus_connection_signal_subscribe(bus, service.c_str(), kItemInterface, nullptr, kItemPath,
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_item_signal, &peer,
                                     nullptr);
}

// Holds on to a call without replying, so the caller waits until its own timeout. Used for the
// silent modes of the notification server and the portal.
void keep_unanswered(Peer& peer, GDBusMethodInvocation* invocation) {
  // Kept until the peer ends.
  peer.unanswered.emplace_back(invocation, &g_object_unref);
  g_object_ref(invocation);
}

// Timer callback that finishes what on_screenshot began: sends the Response signal and records it.
// It owns the request and frees it on return.
gboolean answer_screenshot(gpointer data) {
  std::unique_ptr<PortalRequest> request(static_cast<PortalRequest*>(data));
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  // For a non-zero response the dictionary stays empty, so the caller gets the code and no URI.
  if (request->peer->portal_response == 0) {
    g_variant_builder_add(&results, "{sv}", "uri",
                          g_variant_new_string(request->peer->portal_picture.c_str()));
  }
  // Addressed to the caller's unique name, so no other client receives it. g_variant_new consumes
  // the builder for the a{sv} part, which is why there is no separate end or clear call.
  g_dbus_connection_emit_signal(request->bus, request->caller.c_str(), request->path.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", request->peer->portal_response, &results),
                                nullptr);
  record(*request->peer, {{"event", "screenshot-answer"},
                          {"path", request->path},
                          {"response", request->peer->portal_response}});
  // One shot: the request is freed at this point, so running the timer again would use a dangling
  // pointer.
  return G_SOURCE_REMOVE;
}

// The request object's path as the portal documents it: the caller's unique name without
// ':' and with '_' for '.', then the caller's handle_token.
void on_screenshot(Peer& peer, GDBusConnection* bus, const char* sender, GVariant* params,
                   GDBusMethodInvocation* invocation) {
  const char* parent = nullptr;
  GVariant* options = nullptr;
  g_variant_get(params, "(&s@a{sv})", &parent, &options);
  // Stays "t" if the caller gave no handle_token, because g_variant_lookup leaves its output alone
  // when the key is missing or has another type.
  const char* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  gboolean interactive = FALSE;
  // Whether the option was given is kept apart from its value: a missing "interactive" is recorded
  // as null, an explicit false as false.
  const bool has_interactive = g_variant_lookup(options, "interactive", "b", &interactive);
  // Skips the leading ':' of the unique name. A sender ":1.42" becomes "1.42" and then "1_42", so
  // with the default token the path ends in "/request/1_42/t".
  std::string caller(sender + 1);
  for (char& c : caller) {
    if (c == '.') c = '_';
  }
  const std::string path =
      std::string("/org/freedesktop/portal/desktop/request/") + caller + "/" + token;
  // Recorded before the mode is looked at, so refused and unanswered calls show up in the file
  // too.
  record(peer, {{"event", "screenshot"},
                {"sender", sender},
                {"parent", parent},
                {"handle_token", token},
                {"interactive", has_interactive ? nlohmann::json(bool(interactive)) : nullptr}});
  // token points into options, so the reference can go only after the path has been built and the
  // entry recorded. parent borrows from params, which GDBus keeps for the whole call.
  g_variant_unref(options);
  if (peer.portal_call == "error") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "no screenshot backend");
    return;
  }
  if (peer.portal_call == "silent") {
    keep_unanswered(peer, invocation);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  // The reply with the request path goes out first and the Response signal 300 ms later, so the
  // caller can learn the path before the signal for it arrives.
  g_timeout_add(300, &answer_screenshot, new PortalRequest{&peer, bus, sender, path});
}

// Handles the methods of all registered interfaces and picks the branch by method name alone.
// GDBus has checked the arguments against the introspection XML by now, so the g_variant_get
// formats match. A branch must either reply once or hand the invocation to keep_unanswered;
// otherwise the caller is left waiting.
void on_method(GDBusConnection* bus, const char* sender, const char*, const char* interface,
               const char* method, GVariant* params, GDBusMethodInvocation* invocation,
               gpointer data) {
  auto& peer = *static_cast<Peer*>(data);
  const std::string name(method);
  // Has to come before the normal branches, which would answer these two methods. Other
  // notification methods still get their replies in silent mode.
  if (peer.notifications_silent && (name == "GetCapabilities" || name == "Notify")) {
    record(peer, {{"event", name == "Notify" ? "notify-unanswered" : "capabilities"},
                  {"sender", sender}});
    keep_unanswered(peer, invocation);
    return;
  }
  if (name == "Screenshot") {
    on_screenshot(peer, bus, sender, params, invocation);
  } else if (name == "Notify") {
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    GVariant* actions;
    GVariant* hints;
    gint32 timeout;
    // The "&s" strings are borrowed from params and need no freeing. The "@" arguments are new
    // references, released at the end of this branch.
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    nlohmann::json hint_keys = nlohmann::json::array();
    GVariantIter iter;
    g_variant_iter_init(&iter, hints);
    const char* key;
    GVariant* value;
    // Only the names of the hints are recorded. The key is borrowed, but each round returns a new
    // reference to the value, which is released here.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      hint_keys.push_back(key);
      g_variant_unref(value);
    }
    nlohmann::json action_list = nlohmann::json::array();
    gsize count = 0;
    // Only the array is allocated; its strings belong to actions. So g_free is enough, and actions
    // must stay alive until they are copied. By the notification specification the list alternates
    // between keys and labels.
    const gchar** strv = g_variant_get_strv(actions, &count);
    for (gsize i = 0; i < count; ++i) action_list.push_back(strv[i]);
    g_free(strv);
    gint32 progress = -1;
    // False if the hint is missing or is not an int32. The entry then has no "value" key at all,
    // so a progress of 0 can be told from none.
    const bool has_progress = g_variant_lookup(hints, "value", "i", &progress);
    // A replacement keeps its id and uses up no new one: a first Notify gets 1, one that replaces
    // 1 gets 1 again, and the next new one gets 2.
    const guint32 id = replaces != 0 ? replaces : peer.next_id++;
    nlohmann::json entry = {{"event", "notify"},    {"app_name", app},       {"summary", summary},
                            {"body", body},         {"hints", hint_keys},    {"id", id},
                            {"replaces", replaces}, {"actions", action_list}};
    if (has_progress) entry["value"] = progress;
    record(peer, entry);
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "InvokeAction") {
    guint32 id = 0;
    const char* key = nullptr;
    g_variant_get(params, "(u&s)", &id, &key);
    // Broadcast from the notification server's path and interface, although the call came in on
    // the test interface. It is sent before the reply, so a test that has its reply knows the
    // signal is already out. The id is passed on without comparing it with those handed out.
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, key), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "Read") {
    const char* name_space = nullptr;
    const char* key = nullptr;
    g_variant_get(params, "(&s&s)", &name_space, &key);
    // Comes before the check below, so requests for settings that are not offered are recorded as
    // well.
    record(peer, {{"event", "settings-read"}, {"namespace", name_space}, {"key", key}});
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return;
    }
    // The inner call makes one box and the "v" in the format adds another: scheme 1 goes out as
    // (<<uint32 1>>,). SettingChanged below carries a single box.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(peer.color_scheme))));
  } else if (name == "SetColorScheme") {
    // Stored before the signal goes out, so a client that answers SettingChanged with a Read gets
    // the same value.
    g_variant_get(params, "(u)", &peer.color_scheme);
    g_dbus_connection_emit_signal(
        bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                      g_variant_new_uint32(peer.color_scheme)),
        nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "ShowItems") {
    const gchar** uris = nullptr;
    const char* startup = nullptr;
    // "^a&s" allocates only the null-terminated array and borrows the strings from params, so the
    // array alone is freed after the copy.
    g_variant_get(params, "(^a&s&s)", &uris, &startup);
    nlohmann::json items = nlohmann::json::array();
    for (const gchar** uri = uris; uri && *uri; ++uri) items.push_back(*uri);
    g_free(uris);
    record(peer, {{"event", "show-items"}, {"uris", items}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(params, "(u)", &id);
    record(peer, {{"event", "close"}, {"id", id}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    // Without body markup the third element is null and ends the list early, leaving "body" and
    // "actions". The last null ends the longer list.
    const char* caps[] = {"body", "actions", peer.body_markup ? "body-markup" : nullptr, nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "dbus-peer", "orvan", "1", "1.2"));
  } else if (name == "RegisterStatusNotifierItem") {
    const char* service;
    g_variant_get(params, "(&s)", &service);
    // A bare object path means "at the caller's own connection".
    std::string full = service[0] == '/' ? std::string(sender) : std::string(service);
    peer.items.push_back(full);
    // Subscribes before the reply is sent, so the item does not get its answer before listening
    // has been set up.
    listen_to_item(bus, peer, full);
    record(peer, {{"event", "register"}, {"service", full}, {"sender", sender}});
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", interface,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", full.c_str()), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    // Methods without a branch of their own, such as RegisterStatusNotifierHost, get an empty
    // reply and leave no entry.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Serves property reads for the registered interfaces, by property name alone. The values are
// returned as floating references, which GDBus takes over.
GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                      GError**, gpointer data) {
  auto& peer = *static_cast<Peer*>(data);
  const std::string name(property);
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : peer.items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }
  // True without any host having registered, so items behave as if a panel were there to show
  // them.
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  // Shared by the Screenshot and Settings interfaces, which both have a property of this name.
  if (name == "version") return g_variant_new_uint32(1);
  return nullptr;
}

void on_acquired(GDBusConnection*, const char*, gpointer data) {
  auto& peer = *static_cast<Peer*>(data);
  // Runs once per name as it is acquired; the last one announces the peer. The flush matters
  // because stdout is buffered when a test reads it through a pipe.
  if (--peer.names_pending == 0) {
    std::puts("ready");
    std::fflush(stdout);
  }
}

// GDBus calls this when a name cannot be acquired as well as when it is lost later. Ending with
// status 1 keeps a test from talking to another owner of the name, for example a real desktop
// service.
void on_lost(GDBusConnection*, const char* name, gpointer) {
  std::fprintf(stderr, "dbus-peer: lost %s\n", name);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: dbus-peer RECORD_FILE [--notifications | --notifications-silent]\n"
                 "                 [--body-markup] [--watcher]\n"
                 "                 [--file-manager] [--color-scheme N]\n"
                 "                 [--portal PICTURE | --portal-response N|error|silent]\n");
    return 2;
  }
  Peer peer;
  peer.record_file = argv[1];
  bool notifications = false;
  bool watcher = false;
  bool portal = false;
  bool file_manager = false;
  bool settings = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg(argv[i]);
    // Options with a value take the next argument through ++i and skip the flag checks below.
    // Given last, without a value, they match nothing and are ignored, as are unknown options.
    if (arg == "--color-scheme" && i + 1 < argc) {
      settings = true;
      peer.color_scheme = static_cast<guint32>(std::stoul(argv[++i]));
      continue;
    }
    if ((arg == "--portal" || arg == "--portal-response") && i + 1 < argc) {
      portal = true;
      if (arg == "--portal") {
        std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(argv[++i]),
                                                               &g_object_unref);
        TextPtr uri(g_file_get_uri(file.get()), &g_free);
        peer.portal_picture = uri.get();
      } else {
        const std::string response(argv[++i]);
        if (response == "error" || response == "silent") {
          peer.portal_call = response;
        } else {
          peer.portal_response = static_cast<guint32>(std::stoul(response));
        }
      }
      continue;
    }
    // The or-chains keep a flag set once it has been seen, so the order of options does not
    // matter. The silent flag also turns the notification server on.
    peer.notifications_silent = peer.notifications_silent || arg == "--notifications-silent";
    notifications = notifications || arg == "--notifications" || peer.notifications_silent;
    peer.body_markup = peer.body_markup || arg == "--body-markup";
    watcher = watcher || arg == "--watcher";
    file_manager = file_manager || arg == "--file-manager";
  }
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error), &g_object_unref);
  if (!bus) {
    std::fprintf(stderr, "dbus-peer: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  // The node info holds every interface in one description; the registrations below look up the
  // ones they need by name.
  std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)> info(
      g_dbus_node_info_new_for_xml(
          (std::string("<node>") + orvan::test_support::kNotificationsInterfaceXml +
           kOtherInterfacesXml)
              .c_str(),
          nullptr),
      &g_dbus_node_info_unref);
  // No setter, as the properties described here are read-only.
  static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
  struct Service {
    bool wanted;
    const char* name;
    const char* path;
    const char* interface;
  };
  // One row per bus name, with the object path and main interface behind it. Rows that were not
  // asked for are skipped, so a peer can run beside real owners of the other names.
  const Service services[] = {
      {notifications, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
       "org.freedesktop.Notifications"},
      {watcher, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
       "org.kde.StatusNotifierWatcher"},
      {portal, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
       "org.freedesktop.portal.Screenshot"},
      {file_manager, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
       "org.freedesktop.FileManager1"},
  };
  if (settings) {
    const char* path = "/org/freedesktop/portal/desktop";
    // The test interface sits on the portal's path here so that SetColorScheme can be called
    // there. Registering it a second time below, on the notification path, makes InvokeAction
    // reachable there.
    for (const char* interface : {"org.freedesktop.portal.Settings", "org.orvan.TestPeer"}) {
      g_dbus_connection_register_object(bus.get(), path,
                                        g_dbus_node_info_lookup_interface(info.get(), interface),
                                        &vtable, &peer, nullptr, nullptr);
    }
    // With the portal wanted too, the loop over services owns this same name. Requesting it in
    // only one of the two places keeps it counted once in names_pending.
    if (!portal) {
      ++peer.names_pending;
      g_bus_own_name_on_connection(bus.get(), "org.freedesktop.portal.Desktop",
                                   G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, on_lost, &peer,
                                   nullptr);
    }
  }
  if (notifications) {
    g_dbus_connection_register_object(
        bus.get(), "/org/freedesktop/Notifications",
        g_dbus_node_info_lookup_interface(info.get(), "org.orvan.TestPeer"), &vtable, &peer,
        nullptr, nullptr);
  }
  for (const auto& s : services) {
    if (!s.wanted) continue;
    // The object is registered before its name is requested, so a client that sees the name appear
    // finds the object already there.
    g_dbus_connection_register_object(bus.get(), s.path,
                                      g_dbus_node_info_lookup_interface(info.get(), s.interface),
                                      &vtable, &peer, nullptr, nullptr);
    // Counting here cannot race with on_acquired: the callbacks are delivered by the main loop,
    // which starts only after all names have been counted.
    ++peer.names_pending;
    g_bus_own_name_on_connection(bus.get(), s.name, G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                                 on_lost, &peer, nullptr);
  }
  // With no name requested on_acquired will not run, so the line a test waits for is printed here.
  if (peer.names_pending == 0) {
    std::puts("ready");
    std::fflush(stdout);
  }
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                &g_main_loop_unref);
  // Nothing here quits the loop: the peer serves until it is killed or on_lost ends the process.
  g_main_loop_run(loop.get());
  return 0;
}
