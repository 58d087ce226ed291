// Appending to the log file: open, one write, close, so nothing stays open or buffered.
#include "app/log.h"
#include "app/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "app/config.h"

namespace orvan::applog {
namespace {

namespace fs = std::filesystem;

// The size is checked before the write, so the line that crosses the limit is still kept and the
// next call starts the file anew.
constexpr std::uintmax_t kRestartAboveBytes = 1'000'000;

long long epoch_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 rather than a negative stamp.
  return seconds < 0 ? 0 : seconds;
}

// Length of the valid UTF-8 sequence starting at `s[i]`, or 0 when there is none.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong two-byte forms, so the leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // `i` is below the size, so the subtraction cannot wrap. Past this check every byte of the
  // sequence can be read.
  if (s.size() - i < length) return 0;
  // Only the second byte has narrowed bounds. ED A0 80 would be the surrogate U+D800: A0 is above
  // the 9F allowed after ED, so the result is 0.
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

void append(const fs::path& local_app_data, std::string_view message) {
  const fs::path folder = local_app_data / config::kIdentifier / "logs";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = folder / "orvan.log";

  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(file, size_error);
  // A missing file gives a size error, so nothing is removed and the open below creates it.
  if (!size_error && size > kRestartAboveBytes) fs::remove(file, ignored);

  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return;

  std::string line = std::to_string(epoch_seconds());
  line += ' ';
  line += message;
  line += '\n';

  std::string_view rest = line;
  // An interrupted write is repeated and a short one goes on with the remaining bytes; any other
  // failure drops the rest of the line.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void append_log(const std::optional<fs::path>& local_app_data, std::string_view message) noexcept {
  // An empty folder would make the path relative and put the log under the working folder.
  if (!local_app_data || local_app_data->empty()) return;
  try {
    append(*local_app_data, message);
  } catch (...) {
    // Logging must never take the application down, not even on exhausted memory.
  }
}

std::string first_scalars(std::string_view utf8, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t count = 0; count < n && end < utf8.size(); ++count) {
    const std::size_t length = sequence_length(utf8, end);
    // An invalid byte still moves on by one, so the loop ends. With n = 2, C3 A9 FF 61 keeps C3 A9
    // (one unit) and FF (the second).
    end += length == 0 ? 1 : length;
  }
  return std::string(utf8.substr(0, end));
}

}  // namespace orvan::applog
