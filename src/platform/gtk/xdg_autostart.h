// Start at login on freedesktop.org desktops: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), which the session starts at login unless it says Hidden=true.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::gtk {

// `program` as the value of an Exec key: quoted when it holds a reserved character, with the
// quoting and string escapes of desktop entries, so that the desktop runs exactly that file.
// Fails for a text that an entry cannot carry (not UTF-8, control characters).
Result<std::string> desktop_exec_value(std::string_view program);

// What an entry's [Desktop Entry] group says about key `key`, or nullopt without it.
std::optional<std::string> desktop_entry_value(std::string_view entry, std::string_view key);

class XdgAutostart {
 public:
  struct Entry {
    std::filesystem::path file;  // the entry in the autostart folder
    std::string program;         // the executable it starts
    std::string name;            // shown by the desktop's session settings
    std::string icon;
  };

  explicit XdgAutostart(Entry entry) : entry_(std::move(entry)) {}

  // The entry exists and is not hidden.
  Result<bool> enabled() const;
  // Writes the entry atomically, creating the folder when it is missing.
  Result<> enable() const;
  Result<> disable() const;

  // An enabled entry that starts another program under `installation` (another version of
  // this installation) is written again for this entry's program; any other is left alone.
  Result<> update_within(const std::filesystem::path& installation) const;

  // The entry's text.
  Result<std::string> text() const;

 private:
  Entry entry_;
};

}  // namespace orvan::gtk
