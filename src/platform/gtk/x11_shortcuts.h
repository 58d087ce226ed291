// Global key combinations on an X11 display: passive key grabs on the root window, read back
// through a GDK event filter.
#pragma once

#include <map>
#include <vector>

#include "base/result.h"
#include "platform/global_shortcuts.h"

namespace orvan::gtk {

class X11Shortcuts {
 public:
  // On the UI thread, after gtk_init. Without an X11 display every registration fails and
  // supported() says why.
  X11Shortcuts();
  ~X11Shortcuts();
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  // All on the UI thread.
  Result<> supported() const;
  void set_handler(platform::ShortcutHandler handler) { handler_ = std::move(handler); }
  void set_keyboard_handler(platform::KeyboardChangeHandler handler) {
    keyboard_handler_ = std::move(handler);
  }
  void unregister_all();
  Result<> register_combination(const platform::KeyCombination& combination);

  // For the event filter: a key event of the root window; true when it was one of ours.
  bool deliver(int type, unsigned keycode, unsigned state, unsigned long time);

 private:
  struct Grab {
    unsigned keycode;
    unsigned modifiers;  // X modifier mask, without the lock bits
    unsigned numlock;    // NumLock's mask when the grab was made: a new layout may move it
    platform::KeyCombination combination;
  };

  // The X masks of NumLock, Alt and Super as this keyboard maps them.
  void read_modifier_masks();
  void ungrab(const Grab& grab) const;
  static int deliver_presses(void* self);
  static void on_keys_changed(void* keymap, void* self);
  static int report_keyboard_change(void* self);

  void* display_ = nullptr;      // Display*, null without X11
  void* gdk_display_ = nullptr;  // GdkDisplay*
  void* root_window_ = nullptr;  // GdkWindow*
  unsigned long root_ = 0;
  unsigned numlock_mask_ = 0;
  unsigned alt_mask_ = 0;
  unsigned super_mask_ = 0;
  std::vector<Grab> grabs_;
  // The combination each held key was pressed as: the modifiers may be let go first.
  std::map<unsigned, platform::KeyCombination> held_;
  platform::ShortcutHandler handler_;
  // Presses waiting for the loop to take in the focus events that came with them.
  std::vector<platform::KeyCombination> presses_;
  unsigned presses_source_ = 0;
  platform::KeyboardChangeHandler keyboard_handler_;
  void* keymap_ = nullptr;  // GdkKeymap*, the display's
  unsigned long keys_changed_ = 0;
  // One report for the several keys-changed signals of one change of layout.
  unsigned keyboard_change_source_ = 0;
};

}  // namespace orvan::gtk
