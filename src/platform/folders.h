// The user's per-application folders.
#pragma once

#include <filesystem>
#include <optional>

namespace orvan::platform {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;

  // Per-user settings (roaming) and data (local); none when they cannot be resolved.
  virtual std::optional<std::filesystem::path> roaming_data_dir() const = 0;
  virtual std::optional<std::filesystem::path> local_data_dir() const = 0;
};

}  // namespace orvan::platform
