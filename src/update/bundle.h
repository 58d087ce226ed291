// The "bundle" artifact: a ZIP of the program's folder, unpacked into a new version folder
// beside the running one, then made current by switching a symlink.
//
//   ROOT/0.3.0/…        the running version
//   ROOT/0.4.0/…        the new one
//   ROOT/current -> 0.4.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace orvan::update {

// The executable inside a version folder; a bundle without it is refused.
inline constexpr std::string_view kBundleProgram = "bin/orvan-desktop";

// The version the bundle was packaged as, one line; it must be the one the manifest announces.
inline constexpr std::string_view kBundleVersionFile = "share/orvan-desktop/version";

// The lock file in ROOT that keeps a second installation out while one runs.
inline constexpr std::string_view kInstallLockFile = ".install.lock";

// A version in its canonical form, the only names version folders have: "0.3.1", not
// "v0.3.1", "00.3.1" or "0.3.1+".
bool is_version_folder_name(std::string_view name);

struct BundleLimits {
  std::uint64_t max_entries = 20000;
  std::uint64_t max_entry_size = 512ull << 20;
  std::uint64_t max_total_size = 1ull << 30;
};

// An entry name that stays inside the folder it is unpacked into: relative, "/"-separated,
// without empty, "." or ".." parts, backslashes or NUL. A directory's name may end in "/".
Result<> check_entry_path(std::string_view name);

// A symlink target that cannot lead out of the tree: relative and without "..".
Result<> check_link_target(std::string_view target);

// Unpacks `zip` into the existing empty folder `destination`. Regular files, folders and
// symlinks (checked as above, made after every file); any other entry type, a bad name, a
// duplicate or a size over the limits fails the whole unpacking.
Result<> extract_zip(std::string_view zip, const std::filesystem::path& destination,
                     const BundleLimits& limits);

// Unpacks into ROOT/<version> (through a temporary folder, renamed when complete, and only when
// it holds an executable kBundleProgram and kBundleVersionFile names `version`), points
// ROOT/current at it with an atomic rename of a new symlink, and removes the version folders
// other than the new one and the one `current` named before (kept for one rollback).
// `version` must be a version folder name. Holds the lock ROOT/kInstallLockFile throughout;
// fails with kInstallBusy while another process holds it.
Result<> install_bundle(const std::filesystem::path& root, std::string_view version,
                        std::string_view zip, const BundleLimits& limits);

}  // namespace orvan::update
