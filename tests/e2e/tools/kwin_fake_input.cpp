// Presses a key combination on KWin through its fake-input protocol, for end-to-end tests: the
// only way into a headless KWin whose keys kglobalaccel (and the portal's global shortcuts)
// see. Xwayland's XTest reaches only X clients.
//
//   kwin-fake-input COMBINATION...     e.g. ctrl+shift+e, super+space, alt+f4, 29+18
//
// Each part is a key name or a Linux evdev key code. The keys of one combination go down in
// order and come up in reverse; several combinations are pressed one after the other. KWin
// offers the interface only to clients it trusts (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in its
// environment makes that every client) and takes events only after the authenticate request.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cctype>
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

// keyboard_key arrived in version 4.
constexpr uint32_t kKeyboardVersion = 4;

const std::map<std::string, uint32_t>& key_names() {
  static const std::map<std::string, uint32_t> names = [] {
    std::map<std::string, uint32_t> m = {
        {"ctrl", KEY_LEFTCTRL},
        {"control", KEY_LEFTCTRL},
        {"shift", KEY_LEFTSHIFT},
        {"alt", KEY_LEFTALT},
        {"altgr", KEY_RIGHTALT},
        {"super", KEY_LEFTMETA},
        {"meta", KEY_LEFTMETA},
        {"win", KEY_LEFTMETA},
        {"space", KEY_SPACE},
        {"enter", KEY_ENTER},
        {"return", KEY_ENTER},
        {"esc", KEY_ESC},
        {"escape", KEY_ESC},
        {"tab", KEY_TAB},
        {"backspace", KEY_BACKSPACE},
        {"delete", KEY_DELETE},
        {"insert", KEY_INSERT},
        {"home", KEY_HOME},
        {"end", KEY_END},
        {"pageup", KEY_PAGEUP},
        {"pagedown", KEY_PAGEDOWN},
        {"up", KEY_UP},
        {"down", KEY_DOWN},
        {"left", KEY_LEFT},
        {"right", KEY_RIGHT},
        {"print", KEY_SYSRQ},
        {"minus", KEY_MINUS},
        {"equal", KEY_EQUAL},
        {"comma", KEY_COMMA},
        {"period", KEY_DOT},
        {"dot", KEY_DOT},
        {"slash", KEY_SLASH},
        {"backslash", KEY_BACKSLASH},
        {"semicolon", KEY_SEMICOLON},
        {"apostrophe", KEY_APOSTROPHE},
        {"grave", KEY_GRAVE},
        {"bracketleft", KEY_LEFTBRACE},
        {"bracketright", KEY_RIGHTBRACE},
    };
    // The letter and digit codes follow the keyboard's rows, not the alphabet.
    const uint32_t letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    for (int i = 0; i < 26; ++i) m[std::string(1, static_cast<char>('a' + i))] = letters[i];
    const uint32_t digits[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                               KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    for (int i = 0; i < 10; ++i) m[std::string(1, static_cast<char>('0' + i))] = digits[i];
    const uint32_t functions[] = {KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,
                                  KEY_F7,  KEY_F8,  KEY_F9,  KEY_F10, KEY_F11, KEY_F12,
                                  KEY_F13, KEY_F14, KEY_F15, KEY_F16, KEY_F17, KEY_F18,
                                  KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};
    for (int i = 0; i < 24; ++i) m["f" + std::to_string(i + 1)] = functions[i];
    return m;
  }();
  return names;
}

// A name, case aside, or a code of more than one digit (a single digit is that digit's key).
std::optional<uint32_t> key_code(std::string part) {
  for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto it = key_names().find(part); it != key_names().end()) return it->second;
  if (part.size() > 1 && part.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long code = std::strtoul(part.c_str(), nullptr, 10);
    if (code > 0 && code <= KEY_MAX) return static_cast<uint32_t>(code);
  }
  return std::nullopt;
}

std::optional<std::vector<uint32_t>> parse(const std::string& combination) {
  std::vector<uint32_t> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = combination.find('+', start);
    const auto code = key_code(combination.substr(start, plus - start));
    if (!code) return std::nullopt;
    keys.push_back(*code);
    if (plus == std::string::npos) return keys;
    start = plus + 1;
  }
}

template <auto destroy>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    destroy(object);
  }
};
using Display = std::unique_ptr<wl_display, Deleter<wl_display_disconnect>>;
using Registry = std::unique_ptr<wl_registry, Deleter<wl_registry_destroy>>;
using FakeInput =
    std::unique_ptr<org_kde_kwin_fake_input, Deleter<org_kde_kwin_fake_input_destroy>>;

struct Globals {
  uint32_t name = 0;
  uint32_t version = 0;
};

void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
    *static_cast<Globals*>(data) = {name, version};
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

int fail(const std::string& message) {
  std::fprintf(stderr, "kwin-fake-input: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: kwin-fake-input COMBINATION... (e.g. ctrl+shift+e)");
  std::vector<std::vector<uint32_t>> combinations;
  for (int i = 1; i < argc; ++i) {
    auto keys = parse(argv[i]);
    if (!keys) return fail(std::string("unknown key in \"") + argv[i] + "\"");
    combinations.push_back(std::move(*keys));
  }

  const Display display(wl_display_connect(nullptr));
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return fail(std::string("no Wayland compositor at ") + (name ? name : "wayland-0"));
  }
  const Registry registry(wl_display_get_registry(display.get()));
  Globals globals;
  wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
  if (wl_display_roundtrip(display.get()) < 0) return fail("the compositor went away");
  if (globals.name == 0) return fail("the compositor offers no org_kde_kwin_fake_input");
  if (globals.version < kKeyboardVersion)
    return fail("org_kde_kwin_fake_input version " + std::to_string(globals.version) +
                " has no keyboard_key");

  const FakeInput input(static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
      registry.get(), globals.name, &org_kde_kwin_fake_input_interface, kKeyboardVersion)));
  org_kde_kwin_fake_input_authenticate(input.get(), "Orvan end-to-end tests",
                                       "presses key combinations for the tests");
  for (const auto& keys : combinations) {
    for (uint32_t key : keys)
      org_kde_kwin_fake_input_keyboard_key(input.get(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      org_kde_kwin_fake_input_keyboard_key(input.get(), *key, WL_KEYBOARD_KEY_STATE_RELEASED);
  }
  // Once the compositor has answered, it has read every key: nothing is lost at the exit.
  if (wl_display_roundtrip(display.get()) < 0)
    return fail(std::string("the compositor refused the keys: ") +
                std::strerror(wl_display_get_error(display.get())));
  return 0;
}
