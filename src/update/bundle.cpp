/*
 * Unpacks a ZIP of the program into a temporary folder under the installation root, checks what
 * came out, renames it to its version's name and then switches the `current` symlink. Each entry
 * passes classify_entry before anything is written for it, and copy_entry counts the inflated
 * bytes against limits shared by the whole archive. Symlinks are collected and made after the
 * files. Under the installation lock, the order in install_bundle matters: until the last rename
 * `current` keeps naming the old version, so a failure before it leaves that version in use.
 */
#include "update/bundle.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/handle.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "update/install_gate.h"
#include "update/remove_on_exit.h"
#include "update/semver.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;

using Archive = Handle<zip_t, zip_discard>;
using ArchiveFile = Handle<zip_file_t, zip_fclose>;

// Looks at the parts between slashes one by one; ".." is refused in both modes. "a//b" gives "a",
// "" and "b", so it fails as an entry name but passes with `allow_dot`.
Result<> check_parts(std::string_view path, bool allow_dot) {
  if (path.empty()) return error("empty name");
  while (true) {
    const size_t slash = path.find('/');
    // Without a further slash `slash` is npos, and substr then takes the whole rest as the last
    // part.
    const std::string_view part = path.substr(0, slash);
    if (part == "..") return error("\"..\" in the name");
    if (!allow_dot && (part.empty() || part == "."))
      return error("empty or \".\" part in the name");
    if (slash == std::string_view::npos) return {};
    path.remove_prefix(slash + 1);
  }
}

enum class EntryType { file, directory, symlink };

// What an entry is, from its name, its attributes and its announced size; checked before a
// byte of it is written.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  EntryType type = EntryType::file;
  mode_t mode = 0644;
};

std::string read_error(std::string_view reason) {
  return "the archive cannot be read: " + std::string(reason);
}

Result<Archive> open_archive(std::string_view zip) {
  zip_error_t zerror;
  zip_error_init(&zerror);
  struct Fini {
    zip_error_t* e;
    ~Fini() { zip_error_fini(e); }
  } fini{&zerror};
  // The 0 leaves the buffer with the caller: libzip reads from `zip` itself, so those bytes must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &zerror);
  if (source == nullptr) return error(read_error(zip_error_strerror(&zerror)));
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror));
  if (!archive) {
    zip_source_free(source);  // only an archive that opened owns its source
    return error(read_error(zip_error_strerror(&zerror)));
  }
  return archive;
}

Result<Entry> classify_entry(zip_t* archive, zip_uint64_t index, const BundleLimits& limits) {
  // The raw flag returns the name as stored, without conversion, so the path check sees the same
  // bytes that later form the file name.
  const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  if (raw_name == nullptr) return error(read_error("an entry has no name"));
  Entry entry{index, raw_name};
  const auto refused = [&](const std::string& why) {
    return error("refused entry \"" + entry.name + "\": " + why);
  };
  if (auto ok = check_entry_path(entry.name); !ok) return refused(ok.error());

  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes);
  entry.type = entry.name.ends_with('/') ? EntryType::directory : EntryType::file;
  // Unix archivers keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a regular
  // file with executable bits. Without such a mode the type follows from the trailing slash and
  // the mode stays 0644.
  if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
    const mode_t unix_mode = attributes >> 16;
    switch (unix_mode & S_IFMT) {
      // Permission bits without a type, like a regular type, keep what the name's ending decided.
      case 0:
      case S_IFREG:
        break;
      case S_IFDIR:
        entry.type = EntryType::directory;
        break;
      case S_IFLNK:
        entry.type = EntryType::symlink;
        break;
      default:
        return refused("not a file, folder or symlink");
    }
    // Only the executable bits are taken over; never set-id or world-writable modes.
    if (unix_mode & 0111) entry.mode = 0755;
  }

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0)
    return error(read_error(zip_strerror(archive)));
  // An early refusal by the announced size; where none is recorded, the counting in copy_entry
  // decides alone.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits.max_entry_size) {
    return refused("too large");
  }
  return entry;
}

// Hands the entry's bytes to `sink` piece by piece, holding the per-entry limit `max_size` and
// the archive's total (`total` counts across entries) while they are inflated: announced sizes
// can lie.
Result<> copy_entry(zip_t* archive, const Entry& entry, std::uint64_t max_size,
                    const BundleLimits& limits, std::uint64_t& total,
                    const std::function<Result<>(std::string_view)>& sink) {
  ArchiveFile in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return error(read_error(zip_strerror(archive)));
  std::vector<char> buffer(1 << 16);
  std::uint64_t written = 0;
  while (true) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) return error(read_error(zip_file_strerror(in.get())));
    if (n == 0) return {};
    written += static_cast<std::uint64_t>(n);
    total += static_cast<std::uint64_t>(n);
    // Both limits are checked before `sink` gets the piece, so bytes beyond them are never
    // written. A size exactly at the limit passes.
    if (written > max_size) return error("refused entry \"" + entry.name + "\": too large");
    if (total > limits.max_total_size) return error("the archive unpacks to too many bytes");
    if (auto ok = sink(std::string_view(buffer.data(), static_cast<size_t>(n))); !ok) return ok;
  }
}

constexpr std::uint64_t kMaxLinkTarget = 1024;

// The version the bundle's packaging wrote into it, without the final line feed.
Result<std::string> bundled_version(const fs::path& tree) {
  const fs::path file = tree / kBundleVersionFile;
  struct stat info;
  // lstat does not follow a symlink in the last part of the path, so a link in place of the
  // version file is refused. The size is bounded before the file is read into memory.
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 256) {
    return error("the bundle has no version file " + std::string(kBundleVersionFile));
  }
  auto text = files::read(file);
  if (!text) return error("the bundle's version file cannot be read");
  // One line feed goes and other white space stays: "0.4.0\n" becomes "0.4.0", while "0.4.0\r\n"
  // keeps its "\r" and fails the comparison in install_bundle.
  if (text->ends_with('\n')) text->pop_back();
  return *text;
}

}  // namespace

// Parsing and printing must give back the same text, so one version cannot have two folder names.
bool is_version_folder_name(std::string_view name) {
  const auto parsed = parse_version(name);
  return parsed && parsed->to_string() == name;
}

Result<> check_entry_path(std::string_view name) {
  if (name.size() > 4096) return error("entry name too long");
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return error("entry name with a NUL or backslash");
  }
  if (name.starts_with('/')) return error("absolute entry name");
  // One slash is taken off, no more: "lib/" passes as "lib", while "lib//" leaves an empty last
  // part and is refused.
  if (name.ends_with('/')) name.remove_suffix(1);
  return check_parts(name, false);
}

// The target is not resolved against the link's own place. Every ".." is refused, so "../lib/a.so"
// fails even where it would stay inside the tree.
Result<> check_link_target(std::string_view target) {
  if (target.empty() || target.size() > kMaxLinkTarget)
    return error("symlink target empty or too long");
  if (target.find('\0') != std::string_view::npos) return error("symlink target with a NUL");
  if (target.starts_with('/')) return error("absolute symlink target");
  return check_parts(target, true);
}

// On failure the entries already unpacked stay in `destination`; install_bundle covers this by
// passing a temporary folder.
Result<> extract_zip(std::string_view zip, const fs::path& destination,
                     const BundleLimits& limits) {
  auto archive = open_archive(zip);
  if (!archive) return Error{archive.error()};
  zip_t* a = archive->get();
  const zip_int64_t count = zip_get_num_entries(a, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
    return error("the archive has too many entries");
  }
  std::uint64_t total = 0;
  std::vector<std::pair<fs::path, std::string>> links;

  for (zip_int64_t i = 0; i < count; ++i) {
    auto entry = classify_entry(a, static_cast<zip_uint64_t>(i), limits);
    if (!entry) return Error{entry.error()};
    const std::string& name = entry->name;
    // Joining an absolute path would discard `destination`. check_entry_path has refused a leading
    // slash, and relative_path() holds to the same rule.
    const fs::path target = destination / fs::path(name).relative_path();
    std::error_code ec;
    if (entry->type == EntryType::directory) {
      // A folder that exists already is no error, so a folder's entry may come after files inside
      // it.
      fs::create_directories(target, ec);
      if (ec) return error("cannot create \"" + name + "\": " + ec.message());
      continue;
    }
    // An archive need not list its folders, so the missing parents are made here.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return error("cannot create the folder of \"" + name + "\": " + ec.message());

    if (entry->type == EntryType::symlink) {
      std::string link_target;
      // A ZIP stores a symlink's target as the entry's contents, so it is read like a file but
      // with the much smaller limit.
      auto read = copy_entry(a, *entry, kMaxLinkTarget, limits, total, [&](std::string_view piece) {
        link_target.append(piece);
        return Result<>{};
      });
      if (!read) return read;
      if (auto ok = check_link_target(link_target); !ok) {
        return error("refused entry \"" + name + "\": " + ok.error());
      }
      links.emplace_back(target, std::move(link_target));
      continue;
    }
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first. The
    // process's umask still narrows the mode.
    UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry->mode));
    if (!out.valid()) return os_error("cannot create \"" + name + "\"");
    auto copied =
        copy_entry(a, *entry, limits.max_entry_size, limits, total,
                   [&](std::string_view piece) { return files::write_all(out.get(), piece); });
    if (!copied) return copied;
    // The contents reach the disk before install_bundle can make this version current.
    if (::fsync(out.get()) != 0) return os_error("cannot write \"" + name + "\"");
  }

  // Last, so that no file is ever written through a symlink of the archive.
  for (const auto& [path, link_target] : links) {
    // This fails where the path is taken. With a link "a" and a file "a/b", the first pass has
    // made "a" a real folder, so the link is refused.
    if (::symlink(link_target.c_str(), path.c_str()) != 0) {
      return os_error("cannot create the symlink \"" +
                      path.lexically_relative(destination).string() + "\"");
    }
  }
  return {};
}

Result<> install_bundle(const fs::path& root, std::string_view version, std::string_view zip,
                        const BundleLimits& limits) {
  if (!is_version_folder_name(version)) {
    return error("not a version folder name: \"" + std::string(version) + "\"");
  }
  auto lock = lock_installation(root / kInstallLockFile);
  if (!lock) return Error{lock.error()};
  const fs::path current = root / "current";
  std::error_code ec;
  const fs::path previous = fs::read_symlink(current, ec);  // empty when there is none
  // The current version must not be replaced: the remove_all further down would delete the folder
  // in use.
  if (fs::path(version) == previous) {
    return error("version " + std::string(version) + " is the current one");
  }

  // Created inside `root` because rename cannot cross file systems. mkdtemp fills in the X's in
  // place, and the prefix lets a later clean-up recognise what an interrupted run left.
  std::string partial = (root / ".partial-XXXXXX").string();
  if (::mkdtemp(partial.data()) == nullptr) {
    return os_error("cannot create a folder in " + root.string());
  }
  RemoveOnExit unfinished(partial);
  // mkdtemp creates the folder with 0700; other users must be able to enter it to run the program.
  if (::chmod(partial.c_str(), 0755) != 0) return os_error("cannot prepare " + partial);
  if (auto unpacked = extract_zip(zip, partial, limits); !unpacked) return unpacked;
  // A signed bundle that cannot start would leave the user without a working version.
  struct stat program;
  const fs::path program_path = fs::path(partial) / kBundleProgram;
  if (::lstat(program_path.c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
      (program.st_mode & S_IXUSR) == 0) {
    return error("the bundle has no executable " + std::string(kBundleProgram));
  }
  // The folder's name comes from the manifest, which is not signed; the bundle's own version is.
  auto bundled = bundled_version(partial);
  if (!bundled) return Error{bundled.error()};
  if (*bundled != version) {
    return error("the bundle holds version \"" + bundled->substr(0, 64) + "\", not " +
                 std::string(version));
  }

  const fs::path final_dir = root / std::string(version);
  // A folder left from an earlier attempt has to go, since rename cannot replace a folder that has
  // contents. An error here is not checked; the rename then fails and reports it.
  fs::remove_all(final_dir, ec);
  if (::rename(partial.c_str(), final_dir.c_str()) != 0) {
    return os_error("cannot move the new version into place");
  }
  // Released only after the rename, so each earlier return still removes the partial folder.
  unfinished.release();

  // symlink cannot replace an existing name, so the link is made under another one and renamed
  // over `current`, which thus never goes missing.
  const fs::path next_link = root / ".current.new";
  ::unlink(next_link.c_str());
  if (::symlink(std::string(version).c_str(), next_link.c_str()) != 0 ||
      ::rename(next_link.c_str(), current.c_str()) != 0) {
    // The text is taken before unlink, which may overwrite errno.
    const std::string text = os_error_text("cannot switch to the new version");
    ::unlink(next_link.c_str());
    return error(text);
  }

  // One earlier version stays for a rollback; older ones and leftovers go.
  // Explicit increments: a failing one ends the clean-up instead of throwing.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    const bool leftover = name.starts_with(".partial-");
    // After going from 0.3.0 to 0.4.0, both stay, while "0.2.0" and ".partial-Ab12Cd" go.
    // `current` and the lock file stay because they are neither version names nor leftovers.
    if ((!is_version_folder_name(name) && !leftover) || name == version ||
        fs::path(name) == previous)
      continue;
    std::error_code ignored;
    if (entry.is_symlink(ignored)) continue;
    // The new version is already current, so a failed removal does not fail the installation.
    fs::remove_all(entry.path(), ignored);
  }
  return {};
}

}  // namespace orvan::update
