/*
 * Reads and writes whole files through POSIX descriptors, with failures returned as values.
 * Replacement builds on the other pieces: write_all fills a temporary file, whose guard deletes it
 * on an early return, and only once synced and closed is it renamed over the target. Syncing the
 * folder comes last, as best effort.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/unique_fd.h"

namespace orvan::files {
namespace {

namespace fs = std::filesystem;

// Removes the temporary file unless it has been renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

Error os_error(int err) {
  return error(std::generic_category().message(err));
}

}  // namespace

void sync_folder(const fs::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // No progress and no errno to report: going on could loop forever.
    if (n == 0) return os_error(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::optional<std::string> read_all(int fd, std::size_t limit) {
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // The text held never exceeds the limit, so this subtraction cannot wrap. With limit 10 and 8
    // bytes held, a read of 3 fails and the 8 are dropped too.
    if (static_cast<std::size_t>(n) > limit - text.size()) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> read(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  return read_all(fd.get());
}

Result<> replace_atomically(const fs::path& file, std::string_view bytes) {
  const fs::path folder = file.parent_path();
  // mkstemp creates the file with mode 0600; the files are per user, so that is kept.
  std::string name = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  // The guard starts only now that mkostemp has created the file and written its real name into
  // the buffer.
  TempFile temp(std::move(name));

  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return os_error(errno);
  // Closing can still report a failed write, so it is checked while the old file is in place.
  if (!fd.close()) return os_error(errno);
  if (::rename(temp.path().c_str(), file.c_str()) != 0) return os_error(errno);
  temp.release();

  sync_folder(folder);
  return {};
}

}  // namespace orvan::files
