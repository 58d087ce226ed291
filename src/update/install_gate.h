// One installation at a time per user: the tray's check, the settings page's command and the
// schedule may each reach the installer, and two installations would share their temporary
// and switch paths.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace orvan::update {

inline constexpr std::string_view kInstallBusy = "Bir güncelleme zaten kuruluyor.";

// In this process: a second installation fails at once instead of waiting for the first.
class InstallGate {
 public:
  Result<std::filesystem::path> run(const std::function<Result<std::filesystem::path>()>& install);

 private:
  std::mutex mutex_;
  bool busy_ = false;
};

// Across processes: an exclusive flock on `file` (created 0600 when missing), held while the
// answered descriptor lives; kInstallBusy when another process holds it.
Result<UniqueFd> lock_installation(const std::filesystem::path& file);

}  // namespace orvan::update
