// The settings file: where it lives, reading it leniently and replacing it atomically.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/file_io.h"
#include "core/config.h"
#include "settings/settings.h"

namespace orvan {
namespace fs = std::filesystem;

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
    const auto text = files::read(*path);
    if (!text) return Settings{};
    return settings_from_file_text(*text).value_or(Settings{});
  } catch (const std::exception&) {
    return Settings{};
  }
}

Result<bool> keep_unreadable_settings_file(const fs::path& file) {
  std::error_code status_error;
  if (!fs::is_regular_file(fs::status(file, status_error))) return false;
  const auto text = files::read(file);
  if (text && settings_from_file_text(*text)) return false;
  fs::path bad = file;
  bad += ".bad";
  if (text) {
    if (auto kept = files::replace_atomically(bad, *text); !kept) return error(kept.error());
    return true;
  }
  // Bytes that cannot be read cannot be copied, but the file can be given a second name.
  if (auto kept = files::keep_as_bad(file); !kept) return error(kept.error());
  return true;
}

Result<> write_settings_file(const fs::path& file, const Settings& settings) {
  return files::replace_atomically(file, settings_to_file_text(settings));
}

}  // namespace orvan
