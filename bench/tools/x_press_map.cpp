// Presses a key combination through XTest and reports how long it took until a top-level
// window with the given title was mapped: the latency of a global shortcut as the user sees
// it, without the cost of starting a helper program between the press and the clock.
//
//   x-press-map <title> <timeout-ms> <keysym> [modifier keysym…]
//
// Prints the milliseconds and exits 0, or exits 1 on timeout. A window with that title that
// is already mapped when it starts makes it fail: the caller hides it first.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct XFreer {
  void operator()(void* p) const { XFree(p); }
};

std::string title_of(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &raw) != Success ||
      !raw)
    return {};
  std::unique_ptr<unsigned char, XFreer> data(raw);
  return std::string(reinterpret_cast<char*>(raw), count);
}

bool viewable(Display* d, Window w) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

// Top-level client windows: children of the root, and their children under a reparenting
// window manager.
void clients(Display* d, Window w, int depth, std::vector<Window>& out) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  std::unique_ptr<Window, XFreer> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(children[i]);
    if (depth > 0) clients(d, children[i], depth - 1, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: x-press-map <title> <timeout-ms> <keysym> [modifier…]\n");
    return 2;
  }
  const std::string title = argv[1];
  const auto timeout = std::chrono::milliseconds(std::stol(argv[2]));
  std::unique_ptr<Display, DisplayCloser> owned(XOpenDisplay(nullptr));
  Display* d = owned.get();
  if (!d) {
    std::fprintf(stderr, "x-press-map: no display\n");
    return 2;
  }
  std::vector<KeyCode> keys;  // modifiers first, the key last
  for (int i = 4; i < argc; ++i) keys.push_back(XKeysymToKeycode(d, XStringToKeysym(argv[i])));
  keys.push_back(XKeysymToKeycode(d, XStringToKeysym(argv[3])));
  for (KeyCode k : keys) {
    if (k == 0) {
      std::fprintf(stderr, "x-press-map: unknown key\n");
      return 2;
    }
  }

  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  std::vector<Window> known;
  clients(d, root, 1, known);
  for (Window w : known) {
    XSelectInput(d, w, StructureNotifyMask | SubstructureNotifyMask);
    if (title_of(d, w) == title && viewable(d, w)) {
      std::fprintf(stderr, "x-press-map: the window is already mapped\n");
      return 2;
    }
  }
  XSync(d, False);

  const auto start = Clock::now();
  for (KeyCode k : keys) XTestFakeKeyEvent(d, k, True, CurrentTime);
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) XTestFakeKeyEvent(d, *k, False, CurrentTime);
  XFlush(d);

  auto report = [&] {
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.2f\n", ms);
    return 0;
  };
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  while (Clock::now() - start < timeout) {
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == CreateNotify) {
        const Window w = event.xcreatewindow.window;
        XSelectInput(d, w, StructureNotifyMask | SubstructureNotifyMask);
        // It may have been mapped before the selection took effect.
        if (title_of(d, w) == title && viewable(d, w)) return report();
      } else if (event.type == MapNotify) {
        if (title_of(d, event.xmap.window) == title) return report();
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout - (Clock::now() - start));
    poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count())));
  }
  std::fprintf(stderr, "x-press-map: no window \"%s\" within the time\n", title.c_str());
  return 1;
}
