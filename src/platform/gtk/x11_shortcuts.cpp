#include "platform/gtk/x11_shortcuts.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <array>
#include <string_view>

namespace orvan::gtk {
namespace {

Display* xdisplay(void* display) {
  return static_cast<Display*>(display);
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const bool ours = static_cast<X11Shortcuts*>(self)->deliver(event->type, event->xkey.keycode,
                                                              event->xkey.state, event->xkey.time);
  return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// The keysym behind a canonical key name; NoSymbol for none.
KeySym keysym_of(const std::string& key) {
  const std::string name = platform::keysym_name(key);
  return name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
}

// The X server reports one change of layout (setxkbmap, a desktop's layout switch) as several
// keymap events, a few milliseconds apart at most.
constexpr guint kKeyboardSettleMs = 100;

// The lock states the X server counts as modifiers: one grab for each.
std::array<unsigned, 4> lock_variants(unsigned numlock) {
  return {0u, static_cast<unsigned>(LockMask), numlock, static_cast<unsigned>(LockMask) | numlock};
}

}  // namespace

X11Shortcuts::X11Shortcuts() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  gdk_display_ = display;
  display_ = gdk_x11_display_get_xdisplay(display);
  GdkWindow* root = gdk_get_default_root_window();
  root_window_ = root;
  root_ = gdk_x11_window_get_xid(root);
  read_modifier_masks();
  gdk_window_add_filter(root, &on_root_event, this);
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  keymap_ = keymap;
  keys_changed_ =
      g_signal_connect(keymap, "keys-changed", G_CALLBACK(&X11Shortcuts::on_keys_changed), this);
}

X11Shortcuts::~X11Shortcuts() {
  if (presses_source_ != 0) g_source_remove(presses_source_);
  if (keyboard_change_source_ != 0) g_source_remove(keyboard_change_source_);
  if (!display_) return;
  g_signal_handler_disconnect(keymap_, keys_changed_);
  unregister_all();
  gdk_window_remove_filter(static_cast<GdkWindow*>(root_window_), &on_root_event, this);
}

Result<> X11Shortcuts::supported() const {
  if (!display_) return error("the display is not an X11 display (Wayland session?)");
  return {};
}

void X11Shortcuts::read_modifier_masks() {
  Display* display = xdisplay(display_);
  numlock_mask_ = Mod2Mask;
  alt_mask_ = Mod1Mask;
  super_mask_ = Mod4Mask;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return;
  const KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
  const KeyCode super = XKeysymToKeycode(display, XK_Super_L);
  // Rows 3 to 7 are Mod1 to Mod5.
  for (int row = 3; row < 8; ++row) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
      if (code == 0) continue;
      if (code == numlock) numlock_mask_ = 1u << row;
      if (code == alt) alt_mask_ = 1u << row;
      if (code == super) super_mask_ = 1u << row;
    }
  }
  XFreeModifiermap(map);
}

void X11Shortcuts::ungrab(const Grab& grab) const {
  for (unsigned lock : lock_variants(grab.numlock)) {
    XUngrabKey(xdisplay(display_), static_cast<int>(grab.keycode), grab.modifiers | lock, root_);
  }
}

void X11Shortcuts::unregister_all() {
  if (!display_) return;
  auto* display = static_cast<GdkDisplay*>(gdk_display_);
  gdk_x11_display_error_trap_push(display);
  for (const auto& grab : grabs_) ungrab(grab);
  gdk_x11_display_error_trap_pop_ignored(display);
  grabs_.clear();
  held_.clear();
}

Result<> X11Shortcuts::register_combination(const platform::KeyCombination& combination) {
  if (auto ok = supported(); !ok) return ok;
  Display* display = xdisplay(display_);
  const KeySym keysym = keysym_of(combination.key);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (keycode == 0) return error("no key of this keyboard produces " + combination.key);

  unsigned modifiers = 0;
  if (combination.modifiers & platform::kControl) modifiers |= ControlMask;
  if (combination.modifiers & platform::kShift) modifiers |= ShiftMask;
  if (combination.modifiers & platform::kAlt) modifiers |= alt_mask_;
  if (combination.modifiers & platform::kSuper) modifiers |= super_mask_;

  // Already grabbed by this process for another setting: the grab stands as it is.
  for (const auto& grab : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == modifiers) {
      grabs_.push_back({keycode, modifiers, grab.numlock, combination});
      return {};
    }
  }

  // One grab per state of CapsLock and NumLock, which the X server counts as modifiers. The
  // trap collects the errors of exactly these requests and waits for the server's answer, so
  // a refusal is known here and is never reported to the default handler, which would end the
  // process.
  auto* gdk_display = static_cast<GdkDisplay*>(gdk_display_);
  gdk_x11_display_error_trap_push(gdk_display);
  const Grab grab{keycode, modifiers, numlock_mask_, combination};
  for (unsigned lock : lock_variants(grab.numlock)) {
    XGrabKey(display, keycode, modifiers | lock, root_, False, GrabModeAsync, GrabModeAsync);
  }
  const int failure = gdk_x11_display_error_trap_pop(gdk_display);
  if (failure != 0) {
    // Release the variants that were granted, so the combination is wholly free or wholly ours.
    gdk_x11_display_error_trap_push(gdk_display);
    ungrab(grab);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    if (failure == BadAccess)
      return error("another X client holds this key combination (BadAccess)");
    char text[128] = {};
    XGetErrorText(display, failure, text, sizeof text);
    return error("the X server refused the key grab: " + std::string(text));
  }
  grabs_.push_back(grab);
  return {};
}

bool X11Shortcuts::deliver(int type, unsigned keycode, unsigned state, unsigned long time) {
  const unsigned relevant = ControlMask | ShiftMask | alt_mask_ | super_mask_;
  const unsigned modifiers = state & relevant;
  const platform::KeyCombination* found = nullptr;
  for (const auto& grab : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == modifiers) {
      found = &grab.combination;
      break;
    }
  }
  if (type == KeyPress) {
    if (!found) return false;
    held_[keycode] = *found;
    // The passive grab took the keyboard from the window in front, which GTK counts as a loss
    // of focus ("is the window in front?" would answer no). Giving the keyboard back at once
    // and reporting the press only after the loop has taken in the focus events that follow
    // (a lower priority than the display's events) lets the handler see the desktop as the
    // user does. The key's release then goes to the window in front, as without the grab.
    XUngrabKeyboard(xdisplay(display_), time);
    XSync(xdisplay(display_), False);
    presses_.push_back(*found);
    if (presses_source_ == 0) {
      presses_source_ =
          g_idle_add_full(G_PRIORITY_LOW, &X11Shortcuts::deliver_presses, this, nullptr);
    }
    return true;
  }
  auto held = held_.find(keycode);
  if (held == held_.end()) return found != nullptr;
  const platform::KeyCombination combination = held->second;
  held_.erase(held);
  if (handler_) handler_(combination, platform::KeyState::Released);
  return true;
}

int X11Shortcuts::deliver_presses(void* data) {
  auto* self = static_cast<X11Shortcuts*>(data);
  self->presses_source_ = 0;
  auto presses = std::move(self->presses_);
  self->presses_.clear();
  for (const auto& combination : presses) {
    if (self->handler_) self->handler_(combination, platform::KeyState::Pressed);
  }
  return G_SOURCE_REMOVE;
}

void X11Shortcuts::on_keys_changed(void*, void* data) {
  auto* self = static_cast<X11Shortcuts*>(data);
  if (self->keyboard_change_source_ != 0) return;
  self->keyboard_change_source_ =
      g_timeout_add(kKeyboardSettleMs, &X11Shortcuts::report_keyboard_change, self);
}

int X11Shortcuts::report_keyboard_change(void* data) {
  auto* self = static_cast<X11Shortcuts*>(data);
  self->keyboard_change_source_ = 0;
  // NumLock, Alt and Super may sit on other modifiers in the new layout.
  self->read_modifier_masks();
  if (self->keyboard_handler_) self->keyboard_handler_();
  return G_SOURCE_REMOVE;
}

}  // namespace orvan::gtk
