// The settings file: where it lives, reading it leniently and replacing it atomically.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/config.h"
#include "app/unique_fd.h"
#include "commands/settings.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Removes the temporary file unless it has been renamed into place.
class TempFile {
 public:
  // Takes over a file that already exists; from here each early return deletes it until release is
  // called.
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }
  // An empty path is the mark that tells the destructor to leave the file alone.
  void release() { path_.clear(); }

 private:
  std::string path_;
};

std::string os_error(int err) {
  return std::generic_category().message(err);
}

// An empty file gives an empty string; a failed open or read gives nullopt, even after some bytes
// were read.
std::optional<std::string> read_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Returns the error text, so nullopt means success. A write may be partial: if 4096 of 10000 bytes
// go out, the loop goes on with the remaining 5904.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return os_error(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// Makes the rename itself durable; not every file system allows this, so failures are ignored.
void sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::optional<fs::path> settings_path(const std::optional<fs::path>& roaming_dir) {
  if (!roaming_dir || roaming_dir->empty()) return std::nullopt;
  const fs::path folder = *roaming_dir / config::kIdentifier;
  std::error_code ignored;
  // A failure here shows up later, when the file is opened or created.
  fs::create_directories(folder, ignored);
  return folder / "settings.json";
}

// A missing folder, an unreadable file and text that yields no settings all end in the defaults.
Settings load_settings(const std::optional<fs::path>& roaming_dir) {
  try {
    const auto path = settings_path(roaming_dir);
    if (!path) return Settings{};
    const auto text = read_file(*path);
    if (!text) return Settings{};
    return settings_from_file_text(*text).value_or(Settings{});
  } catch (const std::exception&) {
    return Settings{};
  }
}

std::optional<std::string> write_settings_file(const fs::path& file, const Settings& settings) {
  const std::string text = settings_to_file_text(settings);
  const fs::path folder = file.parent_path();

  // mkstemp creates the file with mode 0600; the file is per user, so that is kept.
  std::string name = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  // Fills in the X's of name in place, so name moves into temp only afterwards. The file sits in
  // the target's folder because rename cannot cross file systems.
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  TempFile temp(std::move(name));

  if (auto error = write_all(fd.get(), text)) return error;
  // The contents reach the disk before the rename; otherwise a crash could leave the final name on
  // incomplete data.
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (!fd.close()) return os_error(errno);
  if (::rename(temp.path().c_str(), file.c_str()) != 0) return os_error(errno);
  temp.release();

  sync_folder(folder);
  return std::nullopt;
}

}  // namespace orvan
