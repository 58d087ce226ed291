#include "base/stored_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "base/file_io.h"
#include "base/unique_fd.h"

namespace orvan::files {
namespace {

namespace fs = std::filesystem;

std::string system_text(int err) {
  return std::generic_category().message(err);
}

StoredText unreadable(std::string reason) {
  return {StoredText::State::Unreadable, {}, std::move(reason)};
}

fs::path kept_name(const fs::path& file, int index) {
  fs::path name = file;
  name += index == 0 ? std::string(".bad") : ".bad." + std::to_string(index);
  return name;
}

// The bytes of the regular file at `file`, when there are no more than `limit`.
StoredText read_regular(const fs::path& file, std::size_t limit) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return {};  // no file there
    return unreadable(system_text(errno));
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return unreadable(system_text(errno));
  if (S_ISDIR(info.st_mode)) return unreadable(system_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return unreadable("not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > limit) return unreadable(system_text(EFBIG));
  auto text = read_all(fd.get(), limit);
  if (!text) return unreadable("cannot be read whole");
  return {StoredText::State::Text, std::move(*text), {}};
}

// How deep JSON brackets nest in `text`, strings left out; an unbalanced text counts as far as
// it goes.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

struct CopyFailure {
  bool taken = false;  // the name is not free
  std::string reason;
};

// A copy where no link can be made; O_EXCL and O_NOFOLLOW keep it from landing anywhere but
// a free name.
std::optional<CopyFailure> copy_exclusively(const fs::path& from, const fs::path& to) {
  // Whole, whatever made it unreadable as a file of ours.
  const StoredText found = read_regular(from, std::string().max_size());
  if (found.state != StoredText::State::Text) return CopyFailure{false, found.reason};
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return CopyFailure{errno == EEXIST, system_text(errno)};
  auto written = write_all(out.get(), found.text);
  if (written && ::fsync(out.get()) != 0) written = error(system_text(errno));
  if (written && !out.close()) written = error(system_text(errno));
  if (written) return std::nullopt;
  ::unlink(to.c_str());
  return CopyFailure{false, written.error()};
}

}  // namespace

StoredText read_stored(const fs::path& file) {
  StoredText found = read_regular(file, kMaxStoredSize);
  if (found.state == StoredText::State::Text && nesting_depth(found.text) > kMaxStoredNesting) {
    return unreadable("nested too deep");
  }
  return found;
}

Result<fs::path> keep_aside(const fs::path& file) {
  for (int index = 0; index < kMaxKeptAside; ++index) {
    const fs::path name = kept_name(file, index);
    // linkat without AT_SYMLINK_FOLLOW: a symlink at `file` is kept as the link it is.
    if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), 0) == 0) {
      sync_folder(file.parent_path());
      return name;
    }
    const int err = errno;
    if (err == EEXIST) continue;
    if (err != EPERM && err != EMLINK && err != EOPNOTSUPP && err != EXDEV) {
      return error(system_text(err));
    }
    // Hard links refused here: the bytes are copied, when they can be read.
    if (auto failed = copy_exclusively(file, name)) {
      if (failed->taken) continue;
      return error(failed->reason);
    }
    sync_folder(file.parent_path());
    return name;
  }
  return error(system_text(EEXIST));
}

Replaced replace_stored(const fs::path& file, const Compose& compose) {
  Replaced outcome;
  const StoredText found = read_stored(file);
  std::optional<std::string> text;
  if (found.state == StoredText::State::Text) text = compose(found.text);
  // A folder in the file's place cannot be written over, so it needs no keeping: the write
  // below fails and says why.
  std::error_code ignored;
  const bool folder = fs::is_directory(fs::symlink_status(file, ignored));
  if (!folder && (found.state == StoredText::State::Unreadable ||
                  (found.state == StoredText::State::Text && !text))) {
    auto kept = keep_aside(file);
    if (!kept) {
      outcome.failure = kept.error();
      outcome.keeping = true;
      return outcome;
    }
    outcome.kept_as = std::move(*kept);
  }
  if (!text) text = compose(std::nullopt);
  if (!text) {
    outcome.failure = system_text(EINVAL);
    return outcome;
  }
  if (auto written = replace_atomically(file, *text); !written) outcome.failure = written.error();
  return outcome;
}

}  // namespace orvan::files
