// The privileged half of a Debian package update, run as root through pkexec: it takes the
// helper input (helper_input.h) and trusts none of it. The signature is verified again with
// the key compiled into the helper, the package must be newer than the installed version and
// carry the announced one in its own control file, and it is installed from a folder only
// root can write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/installer.h"

namespace orvan::update {

struct HelperConfig {
  std::string public_key;           // Base64 of a minisign public-key file
  std::string installed_version;    // the helper's own: only a newer package is installed
  std::filesystem::path work_root;  // created 0700 when missing; must be the caller's own
  // The installation command before the package file's path: apt-get install -y.
  std::vector<std::string> install_command;
  std::string dpkg_deb = "/usr/bin/dpkg-deb";
};

// Checks `input`, writes the package into a fresh folder under the work root, reads its
// Version, runs the installation command on it and removes the folder. One at a time: a lock
// file in the work root.
Result<> run_helper(std::string_view input, const HelperConfig& config, CommandRunner& runner);

// The standard input, at most `max` bytes; more is an error.
Result<std::string> read_all_input(int fd, std::uint64_t max);

}  // namespace orvan::update
