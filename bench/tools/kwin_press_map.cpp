// Presses a key combination on a headless KWin through its fake-input protocol and reports how
// long it took until a layer-shell surface of a given process was shown: the latency of a
// global shortcut bound through the desktop portal, for an overlay that is no toplevel window
// (so neither X events nor the toplevel lists see it).
//
//   kwin-press-map <pid> <presses> <show> <hide> [<settle-ms>]
//                                          e.g. 1234 20 ctrl+shift+space esc
//
// A KWin script it loads tells it, by calling its D-Bus object, when KWin adds or removes such
// a surface; the call's arrival is stamped as the bus connection reads it, on this process's
// clock, which also stamps the press. Each press: <show>, the milliseconds printed when the
// surface is there, <settle-ms> (2000 after the first, whose page has to load; 200 after the
// others) of rest, then <hide> every 300 ms until the surface is gone, and 200 ms before the
// next. Exits 1 when a press shows nothing within 15 s; 2 when the surface is there at the start.
//
// The figure includes one D-Bus hop from KWin to here (a fraction of a millisecond), not the
// time to draw: KWin adds a layer surface once its first buffer is committed.
#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kInterface = "dev.orvan.bench.PressMap";
constexpr const char* kPath = "/dev/orvan/bench/PressMap";
constexpr auto kShowTimeout = std::chrono::seconds(15);
constexpr auto kHideTimeout = std::chrono::seconds(15);
constexpr uint32_t kKeyboardVersion = 4;  // keyboard_key arrived in version 4

const char* kIntrospection = R"(<node>
  <interface name="dev.orvan.bench.PressMap">
    <method name="Ready"/>
    <method name="Shown"/>
    <method name="Hidden"/>
  </interface>
</node>)";

int fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "kwin-press-map: %s\n", message.c_str());
  return code;
}

// The few keys a shortcut and its dismissal need; other keys as evdev codes of two digits or
// more.
std::optional<std::vector<uint32_t>> parse(const std::string& combination) {
  static const std::map<std::string, uint32_t> names = {
      {"ctrl", KEY_LEFTCTRL},  {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT},
      {"super", KEY_LEFTMETA}, {"space", KEY_SPACE},     {"esc", KEY_ESC},
      {"escape", KEY_ESC},     {"enter", KEY_ENTER},
  };
  std::vector<uint32_t> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = combination.find('+', start);
    std::string part = combination.substr(start, plus - start);
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = names.find(part); it != names.end()) {
      keys.push_back(it->second);
    } else if (part.size() > 1 && part.find_first_not_of("0123456789") == std::string::npos) {
      keys.push_back(static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 10)));
    } else {
      return std::nullopt;
    }
    if (plus == std::string::npos) return keys;
    start = plus + 1;
  }
}

// What the KWin script said, in the order the bus delivered it.
struct Events {
  std::atomic<int64_t> shown_at{0};  // nanoseconds on Clock, stamped on the bus's thread
  bool ready = false;
  int shown = 0;
  int hidden = 0;
};

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Runs on the connection's worker thread as each message is read: the earliest this process can
// know of it, before the main loop gets to it.
GDBusMessage* stamp(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_interface(message), kInterface) == 0 &&
      g_strcmp0(g_dbus_message_get_member(message), "Shown") == 0)
    static_cast<Events*>(data)->shown_at.store(now_ns());
  return message;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto* events = static_cast<Events*>(data);
  if (std::strcmp(method, "Ready") == 0) events->ready = true;
  if (std::strcmp(method, "Shown") == 0) ++events->shown;
  if (std::strcmp(method, "Hidden") == 0) ++events->hidden;
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Runs the main loop until `done` or `timeout`, asleep while nothing arrives.
template <typename Done>
bool run_until(Done done, Clock::duration timeout) {
  if (done()) return true;
  bool expired = false;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  const guint timer = g_timeout_add(
      static_cast<guint>(std::max<long>(1, ms)),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

void sleep_in_loop(std::chrono::milliseconds ms) {
  run_until([] { return false; }, ms);
}

template <auto destroy>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    destroy(object);
  }
};

struct FakeInput {
  std::unique_ptr<wl_display, Deleter<wl_display_disconnect>> display;
  std::unique_ptr<wl_registry, Deleter<wl_registry_destroy>> registry;
  std::unique_ptr<org_kde_kwin_fake_input, Deleter<org_kde_kwin_fake_input_destroy>> input;
  uint32_t name = 0;
  uint32_t version = 0;

  // The keys go down in order and come up in reverse; flushed, not waited on, so that the clock
  // starts as they leave.
  bool press(const std::vector<uint32_t>& keys) {
    for (uint32_t key : keys)
      org_kde_kwin_fake_input_keyboard_key(input.get(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      org_kde_kwin_fake_input_keyboard_key(input.get(), *key, WL_KEYBOARD_KEY_STATE_RELEASED);
    return wl_display_flush(display.get()) >= 0;
  }
};

void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    auto* input = static_cast<FakeInput*>(data);
    input->name = name;
    input->version = version;
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

std::optional<std::string> connect_fake_input(FakeInput& fi) {
  fi.display.reset(wl_display_connect(nullptr));
  if (!fi.display) return "no Wayland compositor";
  fi.registry.reset(wl_display_get_registry(fi.display.get()));
  wl_registry_add_listener(fi.registry.get(), &kRegistryListener, &fi);
  if (wl_display_roundtrip(fi.display.get()) < 0) return "the compositor went away";
  if (fi.name == 0 || fi.version < kKeyboardVersion)
    return "the compositor offers no org_kde_kwin_fake_input with keyboard_key";
  fi.input.reset(static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
      fi.registry.get(), fi.name, &org_kde_kwin_fake_input_interface, kKeyboardVersion)));
  org_kde_kwin_fake_input_authenticate(fi.input.get(), "Orvan benchmarks",
                                       "presses a shortcut and times its overlay");
  if (wl_display_roundtrip(fi.display.get()) < 0) return "the compositor refused fake input";
  return std::nullopt;
}

// KWin 5 names the signals clientAdded/clientRemoved, KWin 6 windowAdded/windowRemoved. A surface
// already there is reported at once, so that a stale one is not taken for the first press's.
std::string script_for(long pid, const std::string& service) {
  const std::string call =
      "callDBus(\"" + service + "\", \"" + kPath + "\", \"" + kInterface + "\", ";
  return "const ours = (w) => String(w).startsWith(\"KWin::LayerShellV1Window\") && w.pid === " +
         std::to_string(pid) +
         ";\n"
         "(workspace.windowAdded || workspace.clientAdded).connect((w) => { if (ours(w)) " +
         call + "\"Shown\"); });\n" +
         "(workspace.windowRemoved || workspace.clientRemoved).connect((w) => { if (ours(w)) " +
         call + "\"Hidden\"); });\n" +
         "for (const w of (workspace.windowList || workspace.clientList)()) if (ours(w)) " + call +
         "\"Shown\");\n" + call + "\"Ready\");\n";
}

bool scripting(GDBusConnection* bus, const char* method, GVariant* params, std::string& error) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.KWin", "/Scripting",
                                                "org.kde.kwin.Scripting", method, params, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw);
  if (!reply) {
    error = std::string(method) + ": " + raw->message;
    g_error_free(raw);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6)
    return fail("usage: kwin-press-map <pid> <presses> <show> <hide> [<settle-ms>]", 2);
  const long pid = std::strtol(argv[1], nullptr, 10);
  const int presses = std::atoi(argv[2]);
  const auto show = parse(argv[3]);
  const auto hide = parse(argv[4]);
  const auto settle = std::chrono::milliseconds(argc == 6 ? std::atol(argv[5]) : 200);
  if (pid <= 0 || presses <= 0 || !show || !hide) return fail("bad arguments", 2);

  FakeInput fi;
  if (auto error = connect_fake_input(fi)) return fail(*error, 2);

  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  if (!bus) return fail(std::string("no session bus: ") + raw->message, 2);
  Events events;
  g_dbus_connection_add_filter(bus, stamp, &events, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  if (!g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, &events, nullptr,
                                         &raw))
    return fail(std::string("cannot export the object: ") + raw->message, 2);

  // The script calls this connection by its unique name: no well-known name to clash.
  char file[] = "/tmp/kwin-press-map-XXXXXX.js";
  const int fd = mkstemps(file, 3);
  if (fd < 0) return fail("cannot write the KWin script", 2);
  const std::string script = script_for(pid, g_dbus_connection_get_unique_name(bus));
  const bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
  close(fd);
  const std::string plugin = "kwin-press-map-" + std::to_string(getpid());
  std::string error;
  const bool loaded =
      written && scripting(bus, "loadScript", g_variant_new("(ss)", file, plugin.c_str()), error) &&
      scripting(bus, "start", nullptr, error);
  auto unload = [&] {
    std::string ignored;
    scripting(bus, "unloadScript", g_variant_new("(s)", plugin.c_str()), ignored);
    unlink(file);
  };
  if (!loaded) {
    unlink(file);
    return fail(written ? error : "cannot write the KWin script", 2);
  }
  // KWin reads and runs the script in its own time.
  if (!run_until([&] { return events.ready; }, std::chrono::seconds(10))) {
    unload();
    return fail("the KWin script did not run", 2);
  }
  if (events.shown > events.hidden) {
    unload();
    return fail("the surface is already shown: hide it first", 2);
  }

  int status = 0;
  for (int i = 0; i < presses && status == 0; ++i) {
    const int shown_before = events.shown;
    const int hidden_before = events.hidden;
    const int64_t start = now_ns();
    if (!fi.press(*show)) {
      status = fail("the compositor went away");
      break;
    }
    if (!run_until([&] { return events.shown > shown_before; }, kShowTimeout)) {
      status = fail("press " + std::to_string(i + 1) + " showed no surface within the time");
      break;
    }
    std::printf("%.2f\n", double(events.shown_at.load() - start) / 1e6);
    std::fflush(stdout);
    sleep_in_loop(i == 0 ? std::max(settle, std::chrono::milliseconds(2000)) : settle);
    const auto hide_deadline = Clock::now() + kHideTimeout;
    while (events.hidden == hidden_before) {
      if (Clock::now() >= hide_deadline || !fi.press(*hide)) {
        status = fail("the surface did not go away");
        break;
      }
      run_until([&] { return events.hidden > hidden_before; }, std::chrono::milliseconds(300));
    }
    sleep_in_loop(std::chrono::milliseconds(200));
  }
  // Keys that the compositor could not take would show as an error here.
  if (status == 0 && wl_display_roundtrip(fi.display.get()) < 0)
    status = fail("the compositor refused the keys");
  unload();
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
  return status;
}
