// The application's plain-text log in the local application-data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvan {

class Log {
 public:
  // No folder: every entry is dropped.
  explicit Log(std::optional<std::filesystem::path> local_app_data)
      : local_app_data_(std::move(local_app_data)) {}

  // Appends "<seconds since the epoch> <message>\n" to
  // <local_app_data>/dev.orvan.desktop/logs/orvan.log, first restarting the file when it has
  // grown past 1,000,000 bytes. The line goes out in one write, so lines from concurrent
  // threads and processes never mix. Every failure is ignored.
  void operator()(std::string_view message) const noexcept;

 private:
  std::optional<std::filesystem::path> local_app_data_;
};

}  // namespace orvan
