/*
 * Exercises a bundle's way from zip bytes to a running version: names and link targets are
 * checked, the archive is unpacked within limits, and the version becomes a folder that the
 * current link points to. Archives are built in memory and unpacked into temporary folders, so the
 * results are read back from the real file system. Refusals are tested as closely as successes,
 * because a failed installation must leave the installed version in place. An installation also
 * depends on a lock file in the root, which lets one run at a time.
 */
#include "update/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/result.h"
#include "support/temp_dir.h"
#include "update/install_gate.h"
#include "update/tools.h"
#include "update/zip_builder.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;
using test::make_zip;
using test::ZipEntry;
using test_support::error_of;
using test_support::ScopedTempDir;

TEST(Bundle, EntryPaths) {
  // Dots are refused only as a whole path component: in ..a/b.. they are part of longer names, so
  // the path stays inside the tree.
  for (const char* good :
       {"orvan-desktop", "lib/libx.so.1", "share/", "a/b/c.txt", "..a/b..", "a.b/.c"}) {
    EXPECT_EQ(error_of(check_entry_path(good)), std::nullopt) << good;
  }
  // The explicit length of 3 keeps the NUL inside the name; built from a plain literal, the string
  // would end after the a and be a valid name.
  const std::string bad[] = {"",
                             "/etc/passwd",
                             "../x",
                             "a/../../x",
                             "a/..",
                             "..",
                             "./a",
                             "a/./b",
                             "a//b",
                             "a\\..\\b",
                             "/",
                             "//x",
                             std::string("a\0b", 3),
                             std::string(5000, 'a')};
  for (const auto& name : bad) EXPECT_FALSE(check_entry_path(name)) << name;
}

TEST(Bundle, LinkTargets) {
  // Link targets are judged more loosely than entry names: ./x and a//b pass here but are refused
  // as entry paths. A parent component is still refused, even in a/.. which would not leave the
  // tree.
  for (const char* good : {"libx.so.1", "sub/dir/file", "./x", "a//b"}) {
    EXPECT_EQ(error_of(check_link_target(good)), std::nullopt) << good;
  }
  for (const char* bad : {"", "/usr/lib/x", "../x", "a/../../b", "a/.."}) {
    EXPECT_FALSE(check_link_target(bad)) << bad;
  }
}

TEST(Bundle, UnpacksFilesFoldersAndInnerSymlinks) {
  ScopedTempDir dir;
  // The program is packed with mode 04755 and must come out as 0755, so the set-user-ID bit is
  // dropped while the execute bits survive. The library gives no mode and must come out as 0644.
  // Reading libx.so below returns the library's bytes because the link is followed.
  const std::string zip = make_zip({
      {"bin/", "", S_IFDIR | 0755},
      {"bin/orvan-desktop",
       "\x7f"
       "ELF program",
       S_IFREG | 04755},
      {"lib/libx.so.1", "library"},
      {"lib/libx.so", "libx.so.1", S_IFLNK | 0777},
      {"share/doc/readme", "read me"},
  });
  ASSERT_EQ(error_of(extract_zip(zip, dir.path(), {})), std::nullopt);
  EXPECT_EQ(test::read_file(dir.path() / "bin/orvan-desktop"),
            "\x7f"
            "ELF program");
  EXPECT_EQ(test::read_file(dir.path() / "lib/libx.so"), "library");
  EXPECT_EQ(fs::read_symlink(dir.path() / "lib/libx.so"), "libx.so.1");
  EXPECT_EQ(test::read_file(dir.path() / "share/doc/readme"), "read me");
  struct stat st;
  ASSERT_EQ(::stat((dir.path() / "bin/orvan-desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // executable, never set-id
  ASSERT_EQ(::stat((dir.path() / "lib/libx.so.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Bundle, RefusesHostileArchives) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  const Case cases[] = {
      {"parent path", {{"../escape", "x"}}},
      {"absolute path", {{"/tmp/escape", "x"}}},
      {"symlink out of the tree", {{"link", "../../etc", S_IFLNK | 0777}}},
      {"absolute symlink", {{"link", "/etc/passwd", S_IFLNK | 0777}}},
      {"file through an archive symlink", {{"link", "sub", S_IFLNK | 0777}, {"link/x", "x"}}},
      {"character device", {{"dev", "", S_IFCHR | 0644}}},
      {"fifo", {{"fifo", "", S_IFIFO | 0644}}},
      {"too large entry", {{"big", std::string(2000, 'b')}}},
      {"too many bytes", {{"a", std::string(900, 'a')}, {"b", std::string(900, 'b')}}},
      {"too many entries", {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}}},
  };
  // At most 4 entries, 1000 bytes for one entry and 1500 bytes together. The two 900-byte entries
  // each fit, but their sum of 1800 does not; the 2000-byte entry breaks the single limit, and
  // five empty entries break the count.
  const BundleLimits limits{4, 1000, 1500};
  for (const auto& c : cases) {
    ScopedTempDir dir;
    // Unpacking goes one level below the temporary folder, so an entry named ../escape would land
    // in dir.path(), where the check after it can see it and the cleanup still removes it.
    const fs::path into = dir.path() / "into";
    fs::create_directory(into);
    EXPECT_FALSE(extract_zip(make_zip(c.entries), into, limits)) << c.what;
    EXPECT_FALSE(fs::exists(dir.path() / "escape")) << c.what;
  }
  ScopedTempDir dir;
  EXPECT_FALSE(extract_zip("PK\x03\x04 not really a zip", dir.path(), limits));

  // Two entries of one name (libzip will not write them: the second name is patched in).
  std::string twice = make_zip({{"dup1", "first"}, {"dup2", "second"}});
  // A zip stores each name in the entry's local header and again in the central directory, so
  // every occurrence has to be patched. Both names have four bytes, which keeps the offsets valid,
  // and the checksums cover the contents, not the names. Each replacement removes one dup2, so the
  // loop ends.
  for (size_t at = twice.find("dup2"); at != std::string::npos; at = twice.find("dup2")) {
    twice.replace(at, 4, "dup1");
  }
  EXPECT_FALSE(extract_zip(twice, dir.path(), limits));
}

TEST(Bundle, InstallSwitchesCurrentAndKeepsOnePreviousVersion) {
  ScopedTempDir dir;
  const fs::path root = dir.path();
  const auto bundle = [](const std::string& v) {
    return make_zip({{"bin/orvan-desktop", "v" + v, S_IFREG | 0755},
                     {std::string(kBundleVersionFile), v + "\n"}});
  };

  // The installations share one root and build on each other, so their order matters. The current
  // link holds just the folder's name, relative to the root.
  ASSERT_EQ(error_of(install_bundle(root, "0.3.0", bundle("0.3.0"), {})), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "0.3.0");
  ASSERT_EQ(error_of(install_bundle(root, "0.4.0", bundle("0.4.0"), {})), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "0.4.0");
  EXPECT_EQ(test::read_file(root / "current/bin/orvan-desktop"), "v0.4.0");
  EXPECT_TRUE(fs::exists(root / "0.3.0/bin/orvan-desktop"));
  ASSERT_EQ(error_of(install_bundle(root, "0.5.0-rc.1", bundle("0.5.0-rc.1"), {})), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "0.5.0-rc.1");
  EXPECT_TRUE(fs::exists(root / "0.4.0"));
  EXPECT_FALSE(fs::exists(root / "0.3.0"));  // older than the one kept for a rollback

  // A refused archive leaves everything as it was, without a half-unpacked folder. A bundle
  // whose program is missing, not executable or not a file would leave nothing to start.
  // The version comes from the signed bundle itself: an old bundle announced as a new version
  // is refused.
  const std::string version_file(kBundleVersionFile);
  const ZipEntry program{"bin/orvan-desktop", "x", S_IFREG | 0755};
  // Rows with a version file of 0.6.0 fail because of the program; the others fail because of the
  // version file or a path. One trailing newline is accepted in that file, two are not, and
  // neither is a leading v. The last two rows make the version file a symlink, once with a
  // climbing target and once with a plain name.
  const std::vector<ZipEntry> refused[] = {
      {{"../x", "x"}},
      {{"orvan-desktop", "x", S_IFREG | 0755}, {version_file, "0.6.0\n"}},
      {{"bin/orvan-desktop", "x", S_IFREG | 0644}, {version_file, "0.6.0\n"}},
      {{"bin/", "", S_IFDIR | 0755}, {"bin/orvan-desktop/", "", S_IFDIR | 0755}},
      {{"bin/real", "x", S_IFREG | 0755}, {"bin/orvan-desktop", "real", S_IFLNK | 0777}},
      {program},
      {program, {version_file, "0.5.0-rc.1\n"}},
      {program, {version_file, "0.6.0\n\n"}},
      {program, {version_file, "v0.6.0"}},
      {program, {"share/v", "0.6.0"}, {version_file, "../../share/v", S_IFLNK | 0777}},
      {program, {"share/orvan-desktop/v", "0.6.0"}, {version_file, "v", S_IFLNK | 0777}},
  };
  for (const auto& entries : refused) {
    EXPECT_FALSE(install_bundle(root, "0.6.0", make_zip(entries), {})) << entries.back().name;
    EXPECT_EQ(fs::read_symlink(root / "current"), "0.5.0-rc.1");
    EXPECT_FALSE(fs::exists(root / "0.6.0"));
    for (const auto& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(!name.starts_with(".") || name == kInstallLockFile) << entry.path();
    }
  }
  // The same version installs after all the refusals, so none of them left anything in its way.
  // The version file has no newline here, which is accepted too.
  EXPECT_EQ(
      error_of(install_bundle(root, "0.6.0", make_zip({program, {version_file, "0.6.0"}}), {})),
      std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "0.6.0");
  // Folder names come only from normalised versions.
  for (const char* bad : {"../evil", "v1.0.0", "1.0", "01.0.0", ""}) {
    // The bundle carries the same bad string as its version, so the refusal can't come from a
    // mismatch between the two.
    EXPECT_FALSE(install_bundle(root, bad, bundle(bad), {})) << bad;
  }
}

TEST(Bundle, VersionFolderNamesAreCanonicalVersions) {
  for (const char* good : {"0.3.0", "10.20.30", "1.0.0-rc.1", "1.0.0-rc.1+build.5"}) {
    EXPECT_TRUE(is_version_folder_name(good)) << good;
  }
  for (const char* bad : {"", "v0.3.0", "vv1.0.0", "0.3", "00.3.0", "0.3.0-", "0.3.0+", "../0.3.0",
                          "0.3.0/", "current", ".partial-abc", "0.3.0 "}) {
    EXPECT_FALSE(is_version_folder_name(bad)) << bad;
  }
}

TEST(Bundle, OneInstallationAtATime) {
  ScopedTempDir dir;
  const fs::path root = dir.path();
  const std::string zip = make_zip(
      {{"bin/orvan-desktop", "x", S_IFREG | 0755}, {std::string(kBundleVersionFile), "0.4.0\n"}});
  {
    // Another process's installation holds the lock (a descriptor of its own).
    auto held = lock_installation(root / kInstallLockFile);
    ASSERT_TRUE(held) << held.error();
    // The exact text is compared, so a refusal for another reason would not pass. The lock goes
    // when held leaves this block, and the same zip then installs.
    EXPECT_EQ(error_of(install_bundle(root, "0.4.0", zip, {})), std::string(kInstallBusy));
    EXPECT_FALSE(fs::exists(root / "0.4.0"));
    EXPECT_FALSE(fs::exists(root / "current"));
  }
  EXPECT_EQ(error_of(install_bundle(root, "0.4.0", zip, {})), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "0.4.0");
}

}  // namespace
}  // namespace orvan::update
