// Another X client for the shortcut tests: grabs one key combination on the root window, as a
// desktop program that owns a global shortcut would, prints "grabbed" or "refused <error>",
// and keeps the grab until it is stopped.
//
//   x-grab <keysym> [control] [shift] [alt] [super]
#include <X11/Xlib.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

int g_error = 0;

int remember_error(Display*, XErrorEvent* event) {
  g_error = event->error_code;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x-grab <keysym> [control] [shift] [alt] [super]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x-grab: cannot open the display\n");
    return 1;
  }
  const KeySym keysym = XStringToKeysym(argv[1]);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (keycode == 0) {
    std::fprintf(stderr, "x-grab: no key for %s\n", argv[1]);
    return 1;
  }
  unsigned modifiers = 0;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "control"))
      modifiers |= ControlMask;
    else if (!std::strcmp(argv[i], "shift"))
      modifiers |= ShiftMask;
    else if (!std::strcmp(argv[i], "alt"))
      modifiers |= Mod1Mask;
    else if (!std::strcmp(argv[i], "super"))
      modifiers |= Mod4Mask;
    else {
      std::fprintf(stderr, "x-grab: unknown modifier %s\n", argv[i]);
      return 2;
    }
  }
  const Window root = DefaultRootWindow(display);
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(&remember_error);
  for (unsigned lock :
       {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    XGrabKey(display, keycode, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (g_error == BadAccess) {
    std::printf("refused BadAccess\n");
  } else if (g_error != 0) {
    std::printf("refused %d\n", g_error);
  } else {
    std::printf("grabbed\n");
  }
  std::fflush(stdout);
  // Holds the grab (and the connection) until stopped.
  for (;;) pause();
}
