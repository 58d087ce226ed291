// The three actions as GNOME custom keybindings, written only at the user's request: entries
// at paths of our own, listed after the user's own entries, with the settings' keys and the
// link form of each action as their command.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "core/log.h"
#include "platform/desktop_keybindings.h"
#include "settings/settings.h"
#include "shortcuts/shortcuts.h"

namespace orvan::shortcuts {

// Where GNOME keeps custom keybindings, and our entry for each action under it.
inline constexpr std::string_view kGnomeKeybindingFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
std::string gnome_path_of(Action action);
bool is_our_gnome_path(std::string_view path);

// The list with each of `ours` present once: an entry already listed stays where it is (its
// first place), later copies go, missing ones are added at the end. Every other entry keeps
// its place, duplicates included.
std::vector<std::string> list_with(const std::vector<std::string>& list,
                                   const std::vector<std::string>& ours);
// The list without any of our paths; every other entry keeps its place.
std::vector<std::string> list_without_ours(const std::vector<std::string>& list);

// What the settings make of our entries: one entry per action whose setting GNOME can write,
// and for each other non-blank setting why not.
struct GnomeEntries {
  std::vector<platform::CustomKeybinding> entries;
  std::vector<std::string> blank;     // paths of the actions whose setting is blank
  std::vector<std::string> refusals;  // "field: message"
};
GnomeEntries gnome_entries_of(const Settings& settings, std::string_view program);

// Adding, updating and removing our entries, and what they hold now.
class GnomeKeybindings {
 public:
  GnomeKeybindings(platform::DesktopKeybindings& desktop, const Log& log, std::string program);

  // Whether the settings page may offer the entries.
  bool available();
  // Writes our entries from `settings` and lists them. A setting that GNOME cannot write fails
  // the whole request before anything is written.
  Result<> add(const Settings& settings);
  // Takes our paths out of the list and resets their keys.
  Result<> remove();
  // After a change of the settings: rewrites our entries, only if they were added before.
  void settings_changed(const Settings& settings);
  // For the settings page, null where GNOME's entries are not available: whether ours are
  // listed and, for each settings field, the keys our listed entry holds.
  nlohmann::ordered_json status();

 private:
  // Writes `planned.entries`, lists them and takes the blank settings' entries out; with
  // `only_changes`, not when the desktop holds all that already. Answers whether it wrote.
  Result<bool> write(const GnomeEntries& planned, bool only_changes);
  std::optional<std::vector<std::string>> listed_ours();

  platform::DesktopKeybindings& desktop_;
  const Log& log_;
  std::string program_;
};

}  // namespace orvan::shortcuts
