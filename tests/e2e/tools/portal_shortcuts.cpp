// An application of the desktop portal's GlobalShortcuts for end-to-end tests: it opens a
// session with shortcuts, binds them and reports what the portal says, one JSON object a line.
//
//   portal-shortcuts SESSION_TOKEN ID=TRIGGER...      e.g. orvan_e2e toggle=CTRL+SHIFT+F9
//
// TRIGGER is the preferred_trigger, in the desktops' shared trigger syntax ("CTRL+SHIFT+e"). The
// shortcuts go with CreateSession (the KDE portal of Plasma 5.27 binds only those) and again in
// BindShortcuts. Prints {"event":"session",…} and {"event":"bound",…} with each request's
// response and results, then {"event":"activated"|"deactivated","id":…,…} for each signal.
// A line "bind ID=TRIGGER…" on standard input binds again with those; the end of standard
// input ends the session. The session lives as long as this connection, so one process does it
// all.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// The well-known bus name, object path and interface of the portal. The path is also the prefix
// from which request builds the object path of each Request.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
// Counts for each half of a request on its own: first as the timeout of the method call, then,
// from the moment that call returns, for the deadline of the Response.
constexpr int kTimeoutMs = 20000;

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;
using ErrorPtr = std::unique_ptr<GError, decltype(&g_error_free)>;

void print(const nlohmann::json& entry) {
  // Flushed line by line, because stdout into a pipe is block-buffered and the process then sits
  // in its main loop: without the flush a reader would not see an event when it happens.
  std::printf("%s\n", entry.dump().c_str());
  std::fflush(stdout);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "portal-shortcuts: %s\n", message.c_str());
  return 1;
}

// The portal's answers as JSON: dictionaries as objects, other containers as arrays.
nlohmann::json to_json(GVariant* value) {
  // Variants are unwrapped before the container test below, since GVariant counts them as
  // containers too: <uint32 5> becomes 5 and not [5].
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    VariantPtr inner(g_variant_get_variant(value), &g_variant_unref);
    return to_json(inner.get());
  }
  // Has to come before the general container case, as a dictionary is also an array. An empty one
  // gives {} here. A dictionary whose keys are not strings falls through and becomes an array of
  // pairs, such as [[1,"x"]].
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{s*}"))) {
    nlohmann::json object = nlohmann::json::object();
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const gchar* key;
    GVariant* item;
    // "&s" lends the key from the dictionary, while "@*" hands out a new reference to the value,
    // which is why the item alone is released in each round.
    while (g_variant_iter_next(&iter, "{&s@*}", &key, &item)) {
      object[key] = to_json(item);
      g_variant_unref(item);
    }
    return object;
  }
  if (g_variant_is_container(value)) {
    nlohmann::json array = nlohmann::json::array();
    for (gsize i = 0; i < g_variant_n_children(value); ++i) {
      VariantPtr child(g_variant_get_child_value(value, i), &g_variant_unref);
      array.push_back(to_json(child.get()));
    }
    return array;
  }
  switch (g_variant_classify(value)) {
    case G_VARIANT_CLASS_STRING:
    case G_VARIANT_CLASS_OBJECT_PATH:
    case G_VARIANT_CLASS_SIGNATURE:
      return g_variant_get_string(value, nullptr);
    case G_VARIANT_CLASS_BOOLEAN:
      return static_cast<bool>(g_variant_get_boolean(value));
    case G_VARIANT_CLASS_UINT32:
      return g_variant_get_uint32(value);
    case G_VARIANT_CLASS_INT32:
      return g_variant_get_int32(value);
    case G_VARIANT_CLASS_UINT64:
      return g_variant_get_uint64(value);
    case G_VARIANT_CLASS_INT64:
      return g_variant_get_int64(value);
    // The remaining basic types, doubles and bytes among them, end up as JSON strings in
    // GVariant's text form, so a double 1.5 reads "1.5" with quotes.
    default:
      return g_variant_print(value, TRUE);
  }
}

struct Shortcut {
  std::string id;
  std::string trigger;
};

// Splits each argument at its first '=': "a=b=c" gives the id "a" and the trigger "b=c". One
// argument without '=' or with an empty id refuses the whole list, and so does an empty list. An
// empty trigger, as in "toggle=", passes.
std::optional<std::vector<Shortcut>> parse_shortcuts(const std::vector<std::string>& args) {
  std::vector<Shortcut> shortcuts;
  for (const auto& arg : args) {
    const auto eq = arg.find('=');
    if (eq == 0 || eq == std::string::npos) return std::nullopt;
    shortcuts.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
  }
  if (shortcuts.empty()) return std::nullopt;
  return shortcuts;
}

// a(sa{sv}): each with its description and preferred trigger.
GVariant* shortcuts_variant(const std::vector<Shortcut>& shortcuts) {
  // The result is a floating reference, which the g_variant_new or builder call around it takes
  // over. Each message therefore needs a fresh one. For toggle=CTRL+SHIFT+F9 the entry is
  // ('toggle', {'description': <'Orvan e2e toggle'>, 'preferred_trigger': <'CTRL+SHIFT+F9'>}).
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& s : shortcuts) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    const std::string description = "Orvan e2e " + s.id;
    g_variant_builder_add(&options, "{sv}", "description",
                          g_variant_new_string(description.c_str()));
    g_variant_builder_add(&options, "{sv}", "preferred_trigger",
                          g_variant_new_string(s.trigger.c_str()));
    g_variant_builder_add(&list, "(s@a{sv})", s.id.c_str(), g_variant_builder_end(&options));
  }
  return g_variant_builder_end(&list);
}

// State shared by main, request and the GLib callbacks. The callbacks hold its plain address, so
// it must stay in place while the main loop runs. bus and loop are borrowed from their owners in
// main.
struct Client {
  GDBusConnection* bus = nullptr;
  std::string sender;  // the unique name as request paths spell it
  std::string session_token;
  // Empty until CreateSession has succeeded; until then on_shortcut_signal matches no session and
  // drops what it gets.
  std::string session_handle;
  // Counts up to keep tokens distinct on this connection: CreateSession uses orvan_e2e_req1, the
  // first BindShortcuts orvan_e2e_req2.
  int requests = 0;
  // Input read so far that has no newline yet; on_stdin completes it with later reads.
  std::string stdin_buffer;
  GMainLoop* loop = nullptr;
};

// Filled in by the signal callback inside request; arrived tells a Response with code 0 from none
// at all.
struct Response {
  bool arrived = false;
  guint32 code = 0;
  nlohmann::json results;
};

// Calls `method`, which answers with a Request, and waits for the Request's Response: the
// subscription comes first, so that a quick answer is not missed. `build_params` gets the
// handle_token to put into the call's options.
template <typename BuildParams>
std::optional<Response> request(Client& client, const char* method, BuildParams build_params,
                                std::string& error) {
  const std::string token = "orvan_e2e_req" + std::to_string(++client.requests);
  // Must equal the path the portal derives from the sender and the handle_token. Sender 1_42 and
  // the first token give /org/freedesktop/portal/desktop/request/1_42/orvan_e2e_req1.
  const std::string path = std::string(kPortalPath) + "/request/" + client.sender + "/" + token;
  Response response;
  // The callback writes into the local response, so the subscription has to be removed before this
  // function returns, on the failure path as well.
  const guint subscription = g_dbus_connection_signal_subscribe(
      client.bus, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
         gpointer data) {
        auto* r = static_cast<Response*>(data);
        // The signal carries the response code as child 0 and the results dictionary as child 1.
        VariantPtr results(g_variant_get_child_value(params, 1), &g_variant_unref);
        g_variant_get_child(params, 0, "u", &r->code);
        r->results = to_json(results.get());
        r->arrived = true;
      },
      &response, nullptr);
  GError* raw = nullptr;
  // The reply holds just the Request's object path, which is known already. It is checked for
  // failure only; the real outcome comes with the signal.
  VariantPtr reply(g_dbus_connection_call_sync(client.bus, kPortal, kPortalPath, kShortcuts, method,
                                               build_params(token.c_str()), G_VARIANT_TYPE("(o)"),
                                               G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &raw),
                   &g_variant_unref);
  if (!reply) {
    ErrorPtr owned(raw, &g_error_free);
    g_dbus_connection_signal_unsubscribe(client.bus, subscription);
    error = std::string(method) + ": " + owned->message;
    return std::nullopt;
  }
  // The monotonic clock counts microseconds, hence the factor: 20000 ms are 20000000 µs.
  const gint64 deadline = g_get_monotonic_time() + gint64{kTimeoutMs} * 1000;
  // Signal callbacks run only while this context is iterated. Shortcut signals are dispatched here
  // too, so their lines may appear before the line of the request being waited for. During a
  // rebind this nests inside on_stdin, which GLib does not enter again while it is still being
  // dispatched.
  while (!response.arrived && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  g_dbus_connection_signal_unsubscribe(client.bus, subscription);
  if (!response.arrived) {
    error = std::string(method) + ": no Response on " + path;
    return std::nullopt;
  }
  return response;
}

GVariant* handle_options(const char* token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
  return g_variant_builder_end(&options);
}

// Needs session_handle to be set. True means that a Response arrived, not that the portal agreed:
// a non-zero code is still printed as "bound" and left to the reader. error is set only when the
// result is false.
bool bind(Client& client, const std::vector<Shortcut>& shortcuts, std::string& error) {
  const auto response = request(
      client, "BindShortcuts",
      [&](const char* token) {
        return g_variant_new("(o@a(sa{sv})s@a{sv})", client.session_handle.c_str(),
                             shortcuts_variant(shortcuts), "", handle_options(token));
      },
      error);
  if (!response) return false;
  print({{"event", "bound"}, {"response", response->code}, {"results", response->results}});
  return true;
}

void on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant* params, gpointer data) {
  auto* client = static_cast<Client*>(data);
  const gchar* session;
  const gchar* id;
  guint64 timestamp;
  GVariant* options;
  // The two strings point into params and are valid only during this callback; options is a new
  // reference, released by owned.
  g_variant_get(params, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
  VariantPtr owned(options, &g_variant_unref);
  // Compares the text of the paths, since the left side is a std::string.
  if (client->session_handle != session) return;
  print({{"event", std::string(signal) == "Activated" ? "activated" : "deactivated"},
         {"id", id},
         {"timestamp", timestamp},
         {"options", to_json(options)}});
}

// Lines on standard input: "bind ID=TRIGGER…" binds again.
gboolean on_stdin(gint fd, GIOCondition, gpointer data) {
  auto* client = static_cast<Client*>(data);
  char chunk[1024];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  // End of input or a read error stops the loop, after which main returns and the connection goes
  // away. A last line without a newline is dropped.
  if (n <= 0) {
    g_main_loop_quit(client->loop);
    return G_SOURCE_REMOVE;
  }
  client->stdin_buffer.append(chunk, static_cast<std::size_t>(n));
  // One read may bring several lines or part of one: after "bind a=F1\nbi" the first line is
  // carried out and "bi" stays for the next read.
  for (std::size_t end; (end = client->stdin_buffer.find('\n')) != std::string::npos;) {
    std::istringstream line(client->stdin_buffer.substr(0, end));
    client->stdin_buffer.erase(0, end + 1);
    std::string command;
    line >> command;
    std::vector<std::string> args;
    // Splitting at white space means that neither an id nor a trigger can contain a blank here.
    for (std::string arg; line >> arg;) args.push_back(arg);
    const auto shortcuts = parse_shortcuts(args);
    std::string error;
    // A blank line ends up here too, with an empty command. Errors on standard input are reported
    // as events and the program goes on, whereas a failed first bind in main ends it.
    if (command != "bind" || !shortcuts)
      print({{"event", "error"}, {"message", "not understood: " + command}});
    else if (!bind(*client, *shortcuts, error))
      print({{"event", "error"}, {"message", error}});
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // The std::min keeps the start of the range from passing its end when no argument was given.
  // With argc 1 or 2 the range is empty and the parser refuses it.
  const auto shortcuts =
      parse_shortcuts(std::vector<std::string>(argv + std::min(argc, 2), argv + argc));
  if (argc < 3 || !shortcuts) return fail("usage: portal-shortcuts SESSION_TOKEN ID=TRIGGER...");

  Client client;
  client.session_token = argv[1];
  GError* raw = nullptr;
  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw), &g_object_unref);
  // The temporary ErrorPtr lives to the end of the full expression, so the message is still valid
  // while fail prints it.
  if (!bus) return fail(ErrorPtr(raw, &g_error_free)->message);
  client.bus = bus.get();
  // ":1.42" becomes "1_42" in request paths.
  for (const char* c = g_dbus_connection_get_unique_name(client.bus) + 1; *c; ++c)
    client.sender += *c == '.' ? '_' : *c;

  // Subscribed before the session exists, so that no activation is lost between binding and the
  // main loop.
  g_dbus_connection_signal_subscribe(client.bus, kPortal, kShortcuts, nullptr, kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut_signal, &client,
                                     nullptr);

  std::string error;
  const auto created = request(
      client, "CreateSession",
      [&](const char* token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(client.session_token.c_str()));
        g_variant_builder_add(&options, "{sv}", "shortcuts", shortcuts_variant(*shortcuts));
        return g_variant_new("(@a{sv})", g_variant_builder_end(&options));
      },
      error);
  if (!created) return fail(error);
  // Printed before the check, so the reader sees the portal's code and results even when there is
  // no session.
  print({{"event", "session"}, {"response", created->code}, {"results", created->results}});
  // The contains test is also what makes the lookup below valid, as operator[] on a const json
  // object requires the key to exist.
  if (created->code != 0 || !created->results.contains("session_handle")) return fail("no session");
  client.session_handle = created->results["session_handle"];
  if (!bind(client, *shortcuts, error)) return fail(error);

  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                &g_main_loop_unref);
  // Set before standard input is watched, because on_stdin ends the program through it. As the
  // watch starts after the first bind, commands that are already waiting are handled after the
  // first "bound" line.
  client.loop = loop.get();
  // G_IO_HUP wakes the callback when the writer closes the pipe without sending more; its read
  // then returns 0.
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, &client);
  g_main_loop_run(loop.get());
  return 0;
}
