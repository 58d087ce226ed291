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
  //
  // One entry is always one line, whatever the message holds: a backslash is written "\\",
  // LF, CR and tab "\n", "\r", "\t", the other C0 controls and DEL "\xNN" (two upper-case
  // hex digits), and the line separators U+0085, U+2028 and U+2029 "\u0085", "\u2028",
  // "\u2029". Every other byte, invalid UTF-8 included, is written as it came.
  //
  // The file is never opened through a symbolic link: one found at its place is removed and
  // a new file started, so a link planted there cannot redirect the writes.
  void operator()(std::string_view message) const noexcept;

 private:
  std::optional<std::filesystem::path> local_app_data_;
};

}  // namespace orvan
