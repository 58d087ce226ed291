// GNOME's custom keybindings through GSettings: the media-keys plugin's list of paths and the
// relocatable entry schema at each of them, in whatever backend GSettings uses (dconf on a
// real session).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/desktop_keybindings.h"

namespace orvan::gtk {

// Whether `desktops` (XDG_CURRENT_DESKTOP: names separated by ":") names GNOME.
bool names_gnome(std::string_view desktops);

// Whether a GSettings backend of this type name keeps what is written beyond this process
// (dconf, a key file): the memory and null backends, which GIO falls back to without dconf, lose
// it.
bool backend_keeps_settings(std::string_view type_name);

// Reads the environment and the installed schemas on every call, so a test can set them.
class GnomeKeybindings {
 public:
  Result<> supported() const;
  Result<std::vector<std::string>> paths() const;
  Result<platform::CustomKeybinding> entry(const std::string& path) const;
  Result<> change(const platform::KeybindingChange& change) const;
};

}  // namespace orvan::gtk
