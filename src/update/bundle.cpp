#include "update/bundle.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "update/semver.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

Result<> check_parts(std::string_view path, bool allow_dot) {
  if (path.empty()) return error("empty name");
  while (true) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "..") return error("\"..\" in the name");
    if (!allow_dot && (part.empty() || part == "."))
      return error("empty or \".\" part in the name");
    if (slash == std::string_view::npos) return {};
    path.remove_prefix(slash + 1);
  }
}

enum class EntryType { file, directory, symlink };

}  // namespace

Result<> check_entry_path(std::string_view name) {
  if (name.size() > 4096) return error("entry name too long");
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return error("entry name with a NUL or backslash");
  }
  if (name.starts_with('/')) return error("absolute entry name");
  if (name.ends_with('/')) name.remove_suffix(1);
  return check_parts(name, false);
}

Result<> check_link_target(std::string_view target) {
  if (target.empty() || target.size() > 1024) return error("symlink target empty or too long");
  if (target.find('\0') != std::string_view::npos) return error("symlink target with a NUL");
  if (target.starts_with('/')) return error("absolute symlink target");
  return check_parts(target, true);
}

Result<> extract_zip(std::string_view zip, const fs::path& destination,
                     const BundleLimits& limits) {
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &zerror);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&zerror);
    zip_error_fini(&zerror);
    return error("the archive cannot be read: " + text);
  }
  std::unique_ptr<zip_t, ZipDiscard> archive(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror));
  if (!archive) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&zerror);
    zip_error_fini(&zerror);
    return error("the archive cannot be read: " + text);
  }
  zip_error_fini(&zerror);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
    return error("the archive has too many entries");
  }
  std::uint64_t total = 0;
  std::vector<std::pair<fs::path, std::string>> links;
  std::vector<char> buffer(1 << 16);

  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw_name = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr) return error("the archive cannot be read: an entry has no name");
    const std::string name = raw_name;
    if (auto ok = check_entry_path(name); !ok)
      return error("refused entry \"" + name + "\": " + ok.error());

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes);
    EntryType type = name.ends_with('/') ? EntryType::directory : EntryType::file;
    mode_t mode = 0644;
    if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
      const mode_t unix_mode = attributes >> 16;
      switch (unix_mode & S_IFMT) {
        case 0:
        case S_IFREG:
          break;
        case S_IFDIR:
          type = EntryType::directory;
          break;
        case S_IFLNK:
          type = EntryType::symlink;
          break;
        default:
          return error("refused entry \"" + name + "\": not a file, folder or symlink");
      }
      // Only the executable bits are taken over; never set-id or world-writable modes.
      if (unix_mode & 0111) mode = 0755;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0) {
      return error("the archive cannot be read: " + std::string(zip_strerror(archive.get())));
    }
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits.max_entry_size) {
      return error("refused entry \"" + name + "\": too large");
    }

    const fs::path target = destination / fs::path(name).relative_path();
    std::error_code ec;
    if (type == EntryType::directory) {
      fs::create_directories(target, ec);
      if (ec) return error("cannot create \"" + name + "\": " + ec.message());
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return error("cannot create the folder of \"" + name + "\": " + ec.message());

    std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(archive.get(), i, 0));
    if (!in)
      return error("the archive cannot be read: " + std::string(zip_strerror(archive.get())));
    UniqueFd out;
    if (type == EntryType::file) {
      out = UniqueFd(
          ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!out.valid()) return error(system_error("cannot create \"" + name + "\""));
    }
    std::string link_target;
    std::uint64_t written = 0;
    while (true) {
      const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0)
        return error("the archive cannot be read: " + std::string(zip_file_strerror(in.get())));
      if (n == 0) break;
      written += static_cast<std::uint64_t>(n);
      total += static_cast<std::uint64_t>(n);
      if (written > limits.max_entry_size)
        return error("refused entry \"" + name + "\": too large");
      if (total > limits.max_total_size) return error("the archive unpacks to too many bytes");
      if (type == EntryType::symlink) {
        if (written > 1024) return error("refused entry \"" + name + "\": symlink target too long");
        link_target.append(buffer.data(), static_cast<size_t>(n));
        continue;
      }
      for (zip_int64_t done = 0; done < n;) {
        const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          return error(system_error("cannot write \"" + name + "\""));
        }
        done += w;
      }
    }
    if (type == EntryType::symlink) {
      if (auto ok = check_link_target(link_target); !ok) {
        return error("refused entry \"" + name + "\": " + ok.error());
      }
      links.emplace_back(target, std::move(link_target));
    } else if (::fsync(out.get()) != 0) {
      return error(system_error("cannot write \"" + name + "\""));
    }
  }

  // Last, so that no file is ever written through a symlink of the archive.
  for (const auto& [path, link_target] : links) {
    if (::symlink(link_target.c_str(), path.c_str()) != 0) {
      return error(system_error("cannot create the symlink \"" +
                                path.lexically_relative(destination).string() + "\""));
    }
  }
  return {};
}

Result<> install_bundle(const fs::path& root, std::string_view version, std::string_view zip,
                        const BundleLimits& limits) {
  const auto parsed = parse_version(version);
  if (!parsed || parsed->to_string() != version || version.starts_with('v')) {
    return error("not a version folder name: \"" + std::string(version) + "\"");
  }
  const fs::path current = root / "current";
  std::error_code ec;
  const fs::path previous = fs::read_symlink(current, ec);  // empty when there is none

  std::string partial = (root / ".partial-XXXXXX").string();
  if (::mkdtemp(partial.data()) == nullptr)
    return error(system_error("cannot create a folder in " + root.string()));
  if (::chmod(partial.c_str(), 0755) != 0) {
    fs::remove_all(partial, ec);
    return error(system_error("cannot prepare " + partial));
  }
  if (auto unpacked = extract_zip(zip, partial, limits); !unpacked) {
    fs::remove_all(partial, ec);
    return unpacked;
  }
  // A signed bundle that cannot start would leave the user without a working version.
  struct stat program;
  const fs::path program_path = fs::path(partial) / kBundleProgram;
  if (::lstat(program_path.c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
      (program.st_mode & S_IXUSR) == 0) {
    fs::remove_all(partial, ec);
    return error("the bundle has no executable " + std::string(kBundleProgram));
  }

  const fs::path final_dir = root / std::string(version);
  if (fs::path(version) == previous) {
    fs::remove_all(partial, ec);
    return error("version " + std::string(version) + " is the current one");
  }
  fs::remove_all(final_dir, ec);
  if (::rename(partial.c_str(), final_dir.c_str()) != 0) {
    const std::string text = system_error("cannot move the new version into place");
    fs::remove_all(partial, ec);
    return error(text);
  }

  const fs::path next_link = root / ".current.new";
  ::unlink(next_link.c_str());
  if (::symlink(std::string(version).c_str(), next_link.c_str()) != 0 ||
      ::rename(next_link.c_str(), current.c_str()) != 0) {
    const std::string text = system_error("cannot switch to the new version");
    ::unlink(next_link.c_str());
    return error(text);
  }

  // One earlier version stays for a rollback; older ones and leftovers go.
  // Explicit increments: a failing one ends the clean-up instead of throwing.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    const bool version_dir = parse_version(name) && !name.starts_with('v');
    const bool leftover = name.starts_with(".partial-");
    if ((!version_dir && !leftover) || name == version || fs::path(name) == previous) continue;
    std::error_code ignored;
    if (entry.is_symlink(ignored)) continue;
    fs::remove_all(entry.path(), ignored);
  }
  return {};
}

}  // namespace orvan::update
