// The user's settings record, its JSON form and its file in the roaming folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/stored_file.h"
#include "core/config.h"

namespace orvan {

struct Settings {
  std::string server_url{config::kDefaultServerUrl};
  bool fallback_local = true;
  bool notifications = true;
  bool badge = true;
  std::string toggle_shortcut = "CmdOrCtrl+Shift+E";
  std::string quick_shortcut = "CmdOrCtrl+Shift+Space";
  std::string screenshot_shortcut = "CmdOrCtrl+Shift+S";
  bool auto_update = true;
  bool close_to_tray = true;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Reads a record from an already parsed value: an object (unknown members ignored, absent
// fields defaulted) or an array of at most nine values in field order. Any field of the wrong
// JSON type fails the whole read.
std::optional<Settings> settings_from_json(const nlohmann::json& value);

// Same rules on the raw file text, stricter: a field key occurring twice fails, and only
// space, tab, CR and LF may surround the value (no byte-order mark, no comments).
std::optional<Settings> settings_from_file_text(std::string_view text);

// Members in field order.
nlohmann::ordered_json settings_to_json(const Settings& settings);

// Two-space indented object, one member per line, UTF-8 kept as is, no final line feed.
std::string settings_to_file_text(const Settings& settings);
// The same written over `current` (the file's text now): its members that are no field follow
// the nine as they were. nullopt when `current` cannot be read as a record.
std::optional<std::string> settings_file_text(const Settings& settings,
                                              const std::optional<std::string>& current);

// <roaming>/dev.orvan.desktop/settings.json; creates the folder (errors ignored).
// nullopt when there is no roaming folder.
std::optional<std::filesystem::path> settings_path(
    const std::optional<std::filesystem::path>& roaming_dir);

// Never fails: anything missing or unreadable gives the defaults. Writes nothing.
Settings load_settings(const std::optional<std::filesystem::path>& roaming_dir);

// Trims Unicode white space, defaults an empty text, adds "https://" when no http(s) scheme
// is given and a "/" when the URL has an empty or root path.
std::string normalise_server_url(std::string_view text);

// Replaces `file` with `settings` (files::replace_stored): members of the file there now that
// are no field are carried through after the nine; a file there that cannot be read as a
// record is first kept aside, and when it cannot be kept nothing is written.
files::Replaced write_settings_file(const std::filesystem::path& file, const Settings& settings);

}  // namespace orvan
