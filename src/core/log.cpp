// Appending to the log file: open, one write, close, so nothing stays open or buffered.
#include "core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include "base/unique_fd.h"
#include "core/config.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kRestartAboveBytes = 1'000'000;

long long epoch_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

// See Log::operator() for the form.
void append_escaped(std::string& out, std::string_view message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto byte = static_cast<unsigned char>(message[i]);
    switch (byte) {
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      continue;
    }
    const std::string_view rest = message.substr(i);
    if (rest.starts_with("\xC2\x85")) {
      out += "\\u0085";
      i += 1;
    } else if (rest.starts_with("\xE2\x80\xA8")) {
      out += "\\u2028";
      i += 2;
    } else if (rest.starts_with("\xE2\x80\xA9")) {
      out += "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(byte);
    }
  }
}

int open_log(const fs::path& file) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(file.c_str(), kFlags, 0644);
  if (fd < 0 && errno == ELOOP) {
    // Something put a link where the log belongs: drop the link (never its target) and start
    // a file of our own; O_EXCL keeps a link made again meanwhile from being followed.
    ::unlink(file.c_str());
    fd = ::open(file.c_str(), kFlags | O_EXCL, 0644);
  }
  return fd;
}

void append(const fs::path& local_app_data, std::string_view message) {
  const fs::path folder = local_app_data / config::kIdentifier / "logs";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = folder / "orvan.log";

  std::error_code status_error;
  const auto status = fs::symlink_status(file, status_error);
  if (!status_error && fs::is_regular_file(status)) {
    std::error_code size_error;
    const std::uintmax_t size = fs::file_size(file, size_error);
    if (!size_error && size > kRestartAboveBytes) fs::remove(file, ignored);
  }

  UniqueFd fd(open_log(file));
  if (!fd.valid()) return;

  std::string line = std::to_string(epoch_seconds());
  line += ' ';
  append_escaped(line, message);
  line += '\n';

  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void Log::operator()(std::string_view message) const noexcept {
  if (!local_app_data_ || local_app_data_->empty()) return;
  try {
    append(*local_app_data_, message);
  } catch (...) {
    // Logging must never take the application down, not even on exhausted memory.
  }
}

}  // namespace orvan
