// A launcher the user just used, for end-to-end tests: a small Wayland window that has the
// keyboard, an xdg-activation token asked for on its behalf, and a command started with that
// token in XDG_ACTIVATION_TOKEN, as a desktop's launcher or file manager starts programs.
//
//   kwin-activation-launch [OPTION]... [--] COMMAND [ARG]...
//
//   --key          take the serial of a key pressed in the window (it prints "ready" once it
//                  has the keyboard) instead of the keyboard enter's
//   --no-token     ask for no token; COMMAND runs without XDG_ACTIVATION_TOKEN and
//                  DESKTOP_STARTUP_ID, with the window still active
//   --print-token  print "token TOKEN" once it is granted
//   --app-id ID    the application the token is for (set_app_id)
//   --title TITLE  the window's title ("Orvan launcher")
//   --hold         after COMMAND ends, print "exit STATUS" and keep the window, active as it is,
//                  until standard input ends
//
// It exits with COMMAND's exit status (128 + the signal's number when a signal ended it), or 1
// when it could not get that far.
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// Alpha, red, green and blue from the top byte down, the order of WL_SHM_FORMAT_ARGB8888, which
// make_buffer() asks for.
constexpr uint32_t kColour = 0xff3366cc;  // opaque, so that a screenshot sees it

// The destroy function is part of the type, so an owner is no larger than a bare pointer.
// unique_ptr does not call its deleter for null, so an owner of a global that was never announced
// is fine.
template <auto destroy>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    destroy(object);
  }
};
// Owners in main() are declared in the order they depend on each other. They are destroyed in
// reverse, which keeps the display connection open until every object made through it is gone.
template <typename T, auto destroy>
using Owned = std::unique_ptr<T, Deleter<destroy>>;

using Display = Owned<wl_display, wl_display_disconnect>;
using Registry = Owned<wl_registry, wl_registry_destroy>;
using Compositor = Owned<wl_compositor, wl_compositor_destroy>;
using Shm = Owned<wl_shm, wl_shm_destroy>;
using ShmPool = Owned<wl_shm_pool, wl_shm_pool_destroy>;
using Buffer = Owned<wl_buffer, wl_buffer_destroy>;
using Seat = Owned<wl_seat, wl_seat_destroy>;
using Keyboard = Owned<wl_keyboard, wl_keyboard_destroy>;
using Surface = Owned<wl_surface, wl_surface_destroy>;
using WmBase = Owned<xdg_wm_base, xdg_wm_base_destroy>;
using XdgSurface = Owned<xdg_surface, xdg_surface_destroy>;
using Toplevel = Owned<xdg_toplevel, xdg_toplevel_destroy>;
using Activation = Owned<xdg_activation_v1, xdg_activation_v1_destroy>;
using Token = Owned<xdg_activation_token_v1, xdg_activation_token_v1_destroy>;

// Owns one mmap() result. MAP_FAILED, not null, marks a failed mapping, as mmap() reports it.
// Copying is off because a second copy would unmap the same range again.
struct Mapping {
  void* address = MAP_FAILED;
  std::size_t size = 0;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping(void* a, std::size_t s) : address(a), size(s) {}
  ~Mapping() {
    if (address != MAP_FAILED) munmap(address, size);
  }
};

// Owns one descriptor; a negative one means there is none, so a failed call's result can be
// wrapped before it is checked.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

struct Options {
  bool key = false;
  bool token = true;
  bool print_token = false;
  bool hold = false;
  std::string app_id;
  std::string title = "Orvan launcher";
  // Points into argv and owns nothing. parse() ends it with a null pointer, so its size is one
  // more than the number of words.
  std::vector<char*> command;
};

// Returns 1 so that main() can print and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "kwin-activation-launch: %s\n", message.c_str());
  return 1;
}

// Reads options up to "--" or the first argument that does not begin with "--"; everything after
// that is the command's. With "--key -- foo --hold", key is set and the command is "foo --hold",
// so hold stays off. On failure the message is already printed.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      // Steps over the separator itself, or it would become the command's name.
      ++i;
      break;
    }
    if (arg.rfind("--", 0) != 0) break;
    if (arg == "--key") {
      options.key = true;
    } else if (arg == "--no-token") {
      options.token = false;
    } else if (arg == "--print-token") {
      options.print_token = true;
    } else if (arg == "--hold") {
      options.hold = true;
    } else if ((arg == "--app-id" || arg == "--title") && i + 1 < argc) {
      (arg == "--app-id" ? options.app_id : options.title) = argv[++i];
    } else {
      // An --app-id or --title with no value after it also ends here.
      fail("unknown option " + arg);
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty()) {
    fail(
        "usage: kwin-activation-launch [--key] [--no-token] [--print-token] [--app-id ID] "
        "[--title TITLE] [--hold] [--] COMMAND [ARG]...");
    return std::nullopt;
  }
  // execvp() needs the null at the end. It is added only after the check for an empty command,
  // which it would otherwise defeat.
  options.command.push_back(nullptr);
  return options;
}

// What the listeners learn; they only record, the main flow decides.
struct State {
  // The globals are filled in by on_global() and not freed here; main() puts them into owners
  // after the first roundtrip.
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  xdg_wm_base* wm_base = nullptr;
  xdg_activation_v1* activation = nullptr;
  wl_surface* surface = nullptr;
  bool configured = false;
  uint32_t configure_serial = 0;
  bool closed = false;
  bool focused = false;
  // Serials are optional because any number, 0 included, can be a real one.
  std::optional<uint32_t> enter_serial;
  std::optional<uint32_t> key_serial;
  std::optional<std::string> token;
};

// Binding a higher version than the compositor offers is a protocol error, so the lower one is
// used: offered 9 and wanted 5 gives 5, offered 3 gives 3. The listeners must cover the events of
// the wanted version.
template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  // Called once for each global the compositor announces. The null checks keep the first of a
  // kind, such as the first of two seats; a second bind would overwrite and leak the earlier
  // object.
  auto& s = *static_cast<State*>(data);
  const std::string_view which = interface;
  if (which == wl_compositor_interface.name && !s.compositor) {
    s.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (which == wl_shm_interface.name && !s.shm) {
    s.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (which == wl_seat_interface.name && !s.seat) {
    // The keyboard's repeat_info, which the listener below handles, came with version 4.
    s.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
  } else if (which == xdg_wm_base_interface.name && !s.wm_base) {
    s.wm_base = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
  } else if (which == xdg_activation_v1_interface.name && !s.activation) {
    s.activation =
        bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
  }
}
// Events of no interest still need a function, since libwayland aborts when an event arrives for a
// null listener entry.
void on_global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// A compositor may treat a window that does not answer as hung. The answer is given only while
// events are dispatched, which is why run() and hold() keep dispatching.
void on_ping(void*, xdg_wm_base* base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
constexpr xdg_wm_base_listener kWmBaseListener = {on_ping};

void on_surface_configure(void* data, xdg_surface*, uint32_t serial) {
  auto& s = *static_cast<State*>(data);
  s.configured = true;
  s.configure_serial = serial;
}
constexpr xdg_surface_listener kXdgSurfaceListener = {on_surface_configure};

// The suggested size is ignored; the window keeps the fixed size of its buffer.
void on_toplevel_configure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void on_toplevel_close(void* data, xdg_toplevel*) {
  static_cast<State*>(data)->closed = true;
}
constexpr xdg_toplevel_listener kToplevelListener = {on_toplevel_configure, on_toplevel_close};

// The descriptor belongs to the receiver, so it would leak if it were not closed, though the
// keymap is not used.
void on_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
  close(fd);
}
// Sets the flag and the serial together, so whoever sees focused set for the first time can rely
// on enter_serial. on_leave() clears only the flag.
void on_enter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
  auto& s = *static_cast<State*>(data);
  if (surface != s.surface) return;
  s.focused = true;
  s.enter_serial = serial;
}
void on_leave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
  auto& s = *static_cast<State*>(data);
  if (surface == s.surface) s.focused = false;
}
// Only presses count, not releases, and each new press replaces the serial before it.
void on_key(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
  auto& s = *static_cast<State*>(data);
  if (s.focused && state == WL_KEYBOARD_KEY_STATE_PRESSED) s.key_serial = serial;
}
void on_modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}
constexpr wl_keyboard_listener kKeyboardListener = {on_keymap, on_enter,     on_leave,
                                                    on_key,    on_modifiers, on_repeat_info};

// Copied into a string, as the event's text is valid only during this call.
void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
  static_cast<State*>(data)->token = token;
}
constexpr xdg_activation_token_v1_listener kTokenListener = {on_token_done};

// A buffer of one colour; the pool and its memory may go once the buffer exists.
Buffer make_buffer(wl_shm* shm) {
  // 320 × 4 is 1280 bytes a row, and 200 rows make 256000 bytes, or 64000 pixels.
  constexpr int stride = kWidth * 4;
  constexpr std::size_t size = static_cast<std::size_t>(stride) * kHeight;
  const Fd fd(memfd_create("kwin-activation-launch", MFD_CLOEXEC));
  // A new memory file is empty. It has to be given its size before it is mapped, because writing
  // past its end would kill the process with SIGBUS.
  if (fd.fd < 0 || ftruncate(fd.fd, size) != 0) return nullptr;
  // Shared, so that the compositor sees the pixels through the same descriptor; writes to a
  // private mapping would stay in this process.
  const Mapping pixels(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.fd, 0), size);
  if (pixels.address == MAP_FAILED) return nullptr;
  auto* words = static_cast<uint32_t*>(pixels.address);
  for (std::size_t i = 0; i < size / 4; ++i) words[i] = kColour;
  const ShmPool pool(wl_shm_create_pool(shm, fd.fd, static_cast<int32_t>(size)));
  return Buffer(
      wl_shm_pool_create_buffer(pool.get(), 0, kWidth, kHeight, stride, WL_SHM_FORMAT_ARGB8888));
}

std::string display_error(wl_display* display) {
  const int code = wl_display_get_error(display);
  return code ? std::strerror(code) : "no error";
}

// Dispatches until `done` holds; false when the connection failed.
template <typename Done>
bool dispatch_until(wl_display* display, Done done) {
  // The condition comes first, so an event that has already arrived does not lead to a wait for
  // another. wl_display_dispatch() also sends the queued requests, which is why main() can commit
  // and wait without a flush of its own.
  while (!done()) {
    if (wl_display_dispatch(display) < 0) return false;
  }
  return true;
}

// Runs the command while answering the compositor, so that its window stays responsive.
std::optional<int> run(wl_display* display, const Options& options, const State& state) {
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Only the child's environment changes. The inherited startup id goes in either case, and
    // without a new token an inherited XDG_ACTIVATION_TOKEN goes too, so the command cannot use
    // one given to this launcher.
    unsetenv("DESKTOP_STARTUP_ID");
    if (state.token)
      setenv("XDG_ACTIVATION_TOKEN", state.token->c_str(), 1);
    else
      unsetenv("XDG_ACTIVATION_TOKEN");
    execvp(options.command[0], options.command.data());
    std::fprintf(stderr, "kwin-activation-launch: %s: %s\n", options.command[0],
                 std::strerror(errno));
    // Reached only when execvp() failed. _exit() leaves without running the parent's exit handlers
    // or flushing output buffers copied by fork(). 127 is the shell's status for a command that
    // was not found.
    _exit(127);
  }
  for (;;) {
    int status = 0;
    // Does not block, so the loop can serve the compositor as well; 0 means that the command is
    // still running.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A command killed by signal 9 gives 137, as in a shell.
      return 128 + WTERMSIG(status);
    }
    if (ended < 0 && errno != EINTR) return std::nullopt;
    // poll() does not send anything, so queued requests, such as a pong, have to be flushed before
    // the wait.
    wl_display_flush(display);
    pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
    // The 20 ms limit bounds how long a quiet connection can delay noticing the command's end.
    // Dispatching only after poll() reports something matters, since wl_display_dispatch() would
    // otherwise block until the next event.
    if (poll(&fd, 1, 20) > 0 && wl_display_dispatch(display) < 0) return std::nullopt;
    wl_display_dispatch_pending(display);
  }
}

// Keeps answering the compositor until standard input ends.
bool hold(wl_display* display) {
  for (;;) {
    wl_display_flush(display);
    // No time limit here, unlike in run(): both things that can end the wait are descriptors in
    // this list.
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0) return false;
    // A closed pipe may report only a hangup, without POLLIN, so that must lead to the read as
    // well. What is read is thrown away; the end of input or a read error ends the hold.
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[256];
      if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) return true;
    }
  }
}

}  // namespace

// Goes in stages that each wait for an event: globals, the window's configure, the keyboard, with
// --key a key press, then the token, and last the command. A stage uses what the listeners stored
// in state during the one before. The window's objects live until the end, so the window is still
// there while the command runs.
int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return 1;

  const Display display(wl_display_connect(nullptr));
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return fail(std::string("no Wayland compositor at ") + (name ? name : "wayland-0"));
  }
  State state;
  const Registry registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &state);
  // Returns once the compositor has handled the registry request, so all globals present now have
  // been announced and a null pointer below means that one is not offered.
  if (wl_display_roundtrip(display.get()) < 0) return fail("the compositor went away");
  const Compositor compositor(state.compositor);
  const Shm shm(state.shm);
  const Seat seat(state.seat);
  const WmBase wm_base(state.wm_base);
  const Activation activation(state.activation);
  if (!compositor || !shm || !wm_base) return fail("the compositor offers no xdg-shell windows");
  if (!seat) return fail("the compositor offers no wl_seat");
  // Needed only for a token; with --no-token the launcher also works on a compositor without the
  // protocol.
  if (!activation && options->token) return fail("the compositor offers no xdg_activation_v1");
  xdg_wm_base_add_listener(wm_base.get(), &kWmBaseListener, &state);

  // The seat says whether it has a keyboard only in an event; the session's always has one.
  const Keyboard keyboard(wl_seat_get_keyboard(seat.get()));
  wl_keyboard_add_listener(keyboard.get(), &kKeyboardListener, &state);

  const Surface surface(wl_compositor_create_surface(compositor.get()));
  // Set before any further dispatch, because on_enter() compares against it and would ignore the
  // keyboard's arrival otherwise.
  state.surface = surface.get();
  const XdgSurface xdg(xdg_wm_base_get_xdg_surface(wm_base.get(), surface.get()));
  xdg_surface_add_listener(xdg.get(), &kXdgSurfaceListener, &state);
  const Toplevel toplevel(xdg_surface_get_toplevel(xdg.get()));
  xdg_toplevel_add_listener(toplevel.get(), &kToplevelListener, &state);
  xdg_toplevel_set_title(toplevel.get(), options->title.c_str());
  if (!options->app_id.empty()) xdg_toplevel_set_app_id(toplevel.get(), options->app_id.c_str());
  // This first commit has no buffer on purpose. It asks for the first configure, and xdg-shell
  // makes it an error to attach a buffer before that is acknowledged.
  wl_surface_commit(surface.get());
  if (!dispatch_until(display.get(), [&] { return state.configured; }))
    return fail("no configure for the window: " + display_error(display.get()));

  const Buffer buffer = make_buffer(shm.get());
  if (!buffer) return fail(std::string("no shared-memory buffer: ") + std::strerror(errno));
  // The acknowledgement goes before the commit it applies to. The buffer and the damage are only
  // pending until that commit, which makes the window appear.
  xdg_surface_ack_configure(xdg.get(), state.configure_serial);
  wl_surface_attach(surface.get(), buffer.get(), 0, 0);
  wl_surface_damage(surface.get(), 0, 0, kWidth, kHeight);
  wl_surface_commit(surface.get());

  // A closed window ends the wait as well, since the keyboard might then never come. The check
  // below tells that case from a lost connection.
  if (!dispatch_until(display.get(), [&] { return state.focused || state.closed; }))
    return fail("the window never had the keyboard: " + display_error(display.get()));
  if (state.closed) return fail("the window was closed");
  if (options->key) {
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a test waiting for "ready" before it
    // presses a key would wait for ever.
    std::fflush(stdout);
    if (!dispatch_until(display.get(), [&] { return state.key_serial || state.closed; }))
      return fail("no key press reached the window: " + display_error(display.get()));
    if (state.closed) return fail("the window was closed");
  }

  if (options->token) {
    // Both values are present here: the --key wait ended with a key serial, and focus is set only
    // together with the enter serial.
    const uint32_t serial = options->key ? *state.key_serial : *state.enter_serial;
    const Token token(xdg_activation_v1_get_activation_token(activation.get()));
    xdg_activation_token_v1_add_listener(token.get(), &kTokenListener, &state);
    // The serial and the surface let the compositor tie the request to real user input in this
    // window. Everything about the token must be set before its commit, which asks for the answer.
    xdg_activation_token_v1_set_serial(token.get(), serial, seat.get());
    xdg_activation_token_v1_set_surface(token.get(), surface.get());
    if (!options->app_id.empty())
      xdg_activation_token_v1_set_app_id(token.get(), options->app_id.c_str());
    xdg_activation_token_v1_commit(token.get());
    if (!dispatch_until(display.get(), [&] { return state.token.has_value(); }))
      return fail("no activation token: " + display_error(display.get()));
    if (options->print_token) {
      std::printf("token %s\n", state.token->c_str());
      std::fflush(stdout);
    }
  }

  // The token object is gone by now, but its text stays in state, where run() reads it for the
  // child's environment.
  const auto status = run(display.get(), *options, state);
  if (!status) return fail("running the command failed: " + display_error(display.get()));
  // The status is printed before the hold, so a test can read it while the window is still active
  // and then close standard input to let the launcher end.
  if (options->hold) {
    std::printf("exit %d\n", *status);
    std::fflush(stdout);
    if (!hold(display.get()))
      return fail("the compositor went away: " + display_error(display.get()));
  }
  return *status;
}
