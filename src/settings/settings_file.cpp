// The settings file: where it lives, reading it leniently and replacing it atomically.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/stored_file.h"
#include "core/config.h"
#include "settings/settings.h"

namespace orvan {
namespace fs = std::filesystem;

// An empty path counts as no folder, since joining it would give a path relative to the working
// directory. Loading comes through here too, so even a first read creates the folder.
std::optional<fs::path> settings_path(const std::optional<fs::path>& roaming_dir) {
  if (!roaming_dir || roaming_dir->empty()) return std::nullopt;
  const fs::path folder = *roaming_dir / config::kIdentifier;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder / "settings.json";
}

Settings load_settings(const std::optional<fs::path>& roaming_dir) {
  try {
    const auto path = settings_path(roaming_dir);
    if (!path) return Settings{};
    const auto found = files::read_stored(*path);
    if (found.state != files::StoredText::State::Text) return Settings{};
    // One bad field discards the whole record: with "badge" a string and "auto_update" false,
    // auto_update still loads as true.
    return settings_from_file_text(found.text).value_or(Settings{});
  } catch (const std::exception&) {
    return Settings{};
  }
}

// The callback builds the new text from the file's current text; its nullopt tells replace_stored
// that the present file is no record.
files::Replaced write_settings_file(const fs::path& file, const Settings& settings) {
  return files::replace_stored(
      file, [&settings](const auto& current) { return settings_file_text(settings, current); });
}

}  // namespace orvan
