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

void append(const fs::path& local_app_data, std::string_view message) {
  const fs::path folder = local_app_data / config::kIdentifier / "logs";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = folder / "orvan.log";

  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(file, size_error);
  if (!size_error && size > kRestartAboveBytes) fs::remove(file, ignored);

  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return;

  std::string line = std::to_string(epoch_seconds());
  line += ' ';
  line += message;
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
