// Key bindings kept in the desktop's own settings (GNOME's custom keybindings): each one an
// entry at a settings path with a name, a command line and keys, run by the desktop itself.
// The desktop finds the entries through one list of paths, which other programs and the user
// share with us.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace orvan::platform {

struct CustomKeybinding {
  std::string path;  // the entry's settings path, ending in "/"
  std::string name;
  std::string command;
  std::string binding;  // in the desktop's accelerator syntax; empty: no keys

  friend bool operator==(const CustomKeybinding&, const CustomKeybinding&) = default;
};

// One change of the desktop's keybindings: the entries written first, so the desktop never
// lists a path that is still empty, then the list, then the entries taken out reset.
struct KeybindingChange {
  std::vector<CustomKeybinding> write;
  std::vector<std::string> list;
  std::vector<std::string> reset;  // paths whose keys go back to their defaults
};

class DesktopKeybindings {
 public:
  virtual ~DesktopKeybindings() = default;

  // Called on the UI thread, as the rest of these. Whether this desktop runs custom
  // keybindings from its settings; the error says why not.
  virtual Result<> custom_keybindings_supported() = 0;
  // The desktop's list of entry paths, in its order.
  virtual Result<std::vector<std::string>> custom_keybinding_paths() = 0;
  // The entry at `path` as the desktop holds it now.
  virtual Result<CustomKeybinding> custom_keybinding(const std::string& path) = 0;
  // Carries out `change` and waits until the desktop's settings hold it.
  virtual Result<> change_custom_keybindings(const KeybindingChange& change) = 0;
};

}  // namespace orvan::platform
