/*
 * Installs a Debian package from the helper's input, after a chain of checks that each end the run
 * with an error. run_helper parses the input, verifies the signature and compares versions before
 * it writes anything to disk. It then takes the installation lock, saves the package in a fresh
 * folder, compares the package's own name and version with what is expected, and hands the file to
 * the install command. The order matters: the later steps work on bytes that the signature check
 * has already accepted.
 */
#include "update/deb_helper.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "core/config.h"
#include "update/artifact.h"
#include "update/bundle.h"
#include "update/helper_input.h"
#include "update/install_gate.h"
#include "update/minisign.h"
#include "update/remove_on_exit.h"
#include "update/semver.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;

// The work root exists as a folder of this user's that nobody else can write into.
Result<> prepare_work_root(const fs::path& root) {
  // A root left by an earlier run is fine here; the checks below decide whether it can be used.
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    return os_error("cannot create " + root.string());
  }
  struct stat info;
  // lstat does not follow a symlink, so a link in place of the root fails the folder test even if
  // it points at a folder.
  if (::lstat(root.c_str(), &info) != 0) return os_error("cannot read " + root.string());
  // 022 are the write bits of group and others: mode 0755 passes, 0775 is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    return error(root.string() + " is not a private folder");
  }
  return {};
}

Result<> write_package(const fs::path& file, std::string_view bytes) {
  // O_EXCL makes the open fail if the name already exists, so the bytes go only into a file
  // created here.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return os_error("cannot save the package");
  if (auto written = files::write_all(fd.get(), bytes); !written) return written;
  // Write errors can surface as late as the sync or the close, so both are checked before the file
  // is used.
  if (::fsync(fd.get()) != 0 || !fd.close()) return os_error("cannot save the package");
  return {};
}

// A fixed environment, so that the caller's PATH and locale do not affect which programs run or
// what they print.
const std::vector<std::string> kEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                               "DEBIAN_FRONTEND=noninteractive", "LC_ALL=C.UTF-8"};

// A field (Package, Version) of the package's own control file.
Result<std::string> control_field(const std::string& dpkg_deb, const fs::path& file,
                                  const std::string& field) {
  auto read = run_for_output({dpkg_deb, "--field", file.string(), field}, kEnvironment, 256);
  if (!read) return Error{read.error()};
  if (read->status != 0) return error("the package's control file cannot be read");
  // The value is printed with a line end, which would make the exact comparisons in run_helper
  // fail.
  std::string value = read->output;
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

}  // namespace

// Reads until end of file. Input of exactly `max` bytes is accepted; one byte more is an error,
// found before the excess is stored.
Result<std::string> read_all_input(int fd, std::uint64_t max) {
  std::string input;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("cannot read the input");
    if (n == 0) return input;
    if (input.size() + static_cast<std::size_t>(n) > max) return error("the input is too long");
    input.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<> run_helper(std::string_view text, const HelperConfig& config, CommandRunner& runner) {
  const auto input = read_helper_input(text);
  if (!input) return Error{input.error()};
  // Verified here, as root, on the very bytes that will be installed.
  const auto key = minisign::decode_public_key(config.public_key);
  if (!key) return error("the helper's key cannot be read: " + key.error());
  const auto signature = minisign::read_signature(input->signature);
  if (!signature) return Error{signature.error()};
  if (auto verified = minisign::verify(*key, *signature, input->package); !verified) {
    return verified;
  }
  if (auto format = check_format(ArtifactKind::deb, input->package); !format) return format;

  const auto version = parse_version(input->version);
  const auto installed = parse_version(config.installed_version);
  // Only the canonical spelling passes, because the text becomes part of a file name and is later
  // compared character by character with the package's version.
  if (!version || !is_version_folder_name(input->version)) return error("invalid version");
  // An installed version that cannot be parsed also ends the run, since nothing can then be shown
  // to be newer.
  if (!installed || !is_newer(*version, *installed)) {
    return error("version " + std::string(input->version) + " is not newer than " +
                 config.installed_version);
  }

  if (auto root = prepare_work_root(config.work_root); !root) return root;
  // Held until the function returns, so it covers the install command as well.
  auto lock = lock_installation(config.work_root / kInstallLockFile);
  if (!lock) return Error{lock.error()};
  // mkdtemp replaces the X's in place, so the path has to be a writable string, and `folder` holds
  // the real name afterwards.
  std::string folder = (config.work_root / "install-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return os_error("cannot create a folder");
  // Removes the folder on every return below. Being declared after `lock`, it is destroyed first,
  // while the lock is still held.
  RemoveOnExit remove(folder);
  const fs::path file =
      fs::path(folder) / ("orvan-desktop_" + std::string(input->version) + ".deb");
  if (auto written = write_package(file, input->package); !written) return written;

  // The manifest's version is not signed; the package's own control file is. Its name too: a
  // signed package of another of the key's builds must not replace this one.
  auto name = control_field(config.dpkg_deb, file, "Package");
  if (!name) return Error{name.error()};
  if (*name != config::kPackageName) {
    // The name comes from the package, so at most 64 characters of it go into the message.
    return error("the package is \"" + name->substr(0, 64) + "\", not " +
                 std::string(config::kPackageName));
  }
  auto own = control_field(config.dpkg_deb, file, "Version");
  if (!own) return Error{own.error()};
  if (*own != input->version) {
    return error("the package holds version \"" + own->substr(0, 64) + "\", not " +
                 std::string(input->version));
  }

  // The configured command is copied, and the package's path becomes its last argument.
  std::vector<std::string> command = config.install_command;
  command.push_back(file.string());
  const auto status = runner.run(command);
  // Two different failures: here the command gave no status at all, below it ran and reported one
  // other than 0.
  if (!status) return Error{status.error()};
  if (*status != 0) return error("the installation ended with status " + std::to_string(*status));
  return {};
}

}  // namespace orvan::update
