// The privileged half of a Debian package update: the framed input and the checks the helper
// makes as root before anything is installed.
#include "update/deb_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/result.h"
#include "support/temp_dir.h"
#include "update/helper_input.h"
#include "update/install_gate.h"
#include "update/tools.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;
using test_support::ScopedTempDir;

// The framing is a header line, then version, signature and package, each as a decimal length, a
// newline and that many raw bytes. Nothing separates a field from the next length, so "0.4.0"
// followed by length 21 reads "0.4.021".
TEST(HelperInput, ReadsWhatIsWrittenAndNothingElse) {
  // The explicit length of 10 keeps the NUL byte and the "b" after it; a plain literal would end
  // at the NUL. This shows that the package travels as raw bytes.
  const HelperInput sent{"0.4.0", "untrusted comment: x\n", std::string_view("!<arch>\n\0b", 10)};
  const std::string text = write_helper_input(sent);
  EXPECT_EQ(text,
            "orvan-update 1\n5\n0.4.021\nuntrusted comment: x\n10\n" + std::string(sent.package));
  const auto read = read_helper_input(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->version, sent.version);
  EXPECT_EQ(read->signature, sent.signature);
  EXPECT_EQ(read->package, sent.package);

  // Caps of 8 bytes let short inputs reach the limit: a 9-byte signature is refused below, and one
  // of 8 bytes is accepted.
  const HelperLimits small{8, 8, 8};
  // Most of these are one change away from the valid "orvan-update 1\n1\na1\nb1\nc", so each
  // refusal points to one rule of the framing.
  const std::string refused[] = {
      "",
      "orvan-update 2\n1\na1\nb1\nc",
      "orvan-update 1\n1\na1\nb1\ncd",  // bytes after the package
      "orvan-update 1\n1\na1\nb2\nc",   // cut
      "orvan-update 1\n01\na1\nb1\nc",  // a second spelling of a length
      "orvan-update 1\n-1\na1\nb1\nc",
      "orvan-update 1\n+1\na1\nb1\nc",
      "orvan-update 1\n\na1\nb1\nc",
      "orvan-update 1\n1\na1\nb9\n123456789",     // over the cap
      "orvan-update 1\n99999999999999999999\na",  // more digits than any cap needs
      "orvan-update 1\n1 \na1\nb1\nc",
  };
  for (const auto& input : refused) EXPECT_FALSE(read_helper_input(input, small)) << input;
  EXPECT_TRUE(read_helper_input("orvan-update 1\n1\na1\nb8\n12345678", small));
  // Zero lengths are well framed: the reader judges only the framing, not whether a version or
  // package makes sense.
  EXPECT_TRUE(read_helper_input("orvan-update 1\n0\n0\n0\n", small));
  // Every byte of a length is a digit: "1/" read as digits would be 10 - 1 = 9 and frame the
  // nine bytes after it.
  EXPECT_FALSE(read_helper_input("orvan-update 1\n1/\n0.4.0abcd1\nx1\nP"));
  // In ASCII ":" comes right after "9", as "/" comes right before "0", so the two inputs probe
  // both edges of the digit range.
  EXPECT_FALSE(read_helper_input("orvan-update 1\n5\n0.4.01:\nx1\nP"));
  // The same bytes as in the "1/" input, with the length spelled "9": the version is "0.4.0abcd",
  // then "x" and "P" follow.
  EXPECT_TRUE(read_helper_input("orvan-update 1\n9\n0.4.0abcd1\nx1\nP"));
}

// Runs the installation command's stand-in: records the package it was given.
class RecordingRunner : public CommandRunner {
 public:
  // Everything is captured during the call, because the helper removes the package and its folder
  // before it returns. Reading them afterwards would find nothing.
  Result<int> run(const std::vector<std::string>& argv, int) override {
    this->argv = argv;
    struct stat st;
    ::lstat(argv.back().c_str(), &st);
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky.
    file_mode = st.st_mode & 07777;
    ::lstat(fs::path(argv.back()).parent_path().c_str(), &st);
    folder_mode = st.st_mode & 07777;
    package = test::read_file(argv.back());
    // Stands for a successful exit of the installation command.
    return 0;
  }
  // Stays empty if the command was never run, which is how the refusal tests see that nothing was
  // installed.
  std::vector<std::string> argv;
  unsigned file_mode = 0, folder_mode = 0;
  std::string package;
};

// Packages and signatures are made in the suite's shared key folder, while each test gives the
// helper a work folder in its own temporary directory.
class DebHelper : public test::SigningKeysTest {
 protected:
  // A real Debian package of that version (and name), built by dpkg-deb.
  static std::string package(const std::string& version,
                             const std::string& name = "orvan-desktop") {
    // Name and version are both part of the path, so different packages built in the shared folder
    // don't overwrite each other.
    const fs::path tree = dir_->path() / ("tree-" + name + "-" + version);
    fs::create_directories(tree / "DEBIAN");
    test::write_file(tree / "DEBIAN/control",
                     "Package: " + name + "\nVersion: " + version +
                         "\nArchitecture: amd64\nMaintainer: T <t@orvan.example>\n"
                         "Description: test\n");
    const fs::path deb = dir_->path() / ("p-" + name + "-" + version + ".deb");
    // --root-owner-group records root as the owner of the packed files, so the build needs no root
    // rights.
    test::run_tool({"dpkg-deb", "--root-owner-group", "--build", tree.string(), deb.string()});
    return test::read_file(deb);
  }

  // The configuration accepts only the "release" key and takes 0.3.0 as the installed version, so
  // an accepted package must be newer than that.
  HelperConfig config(const fs::path& work) const {
    return {key_->public_base64(), "0.3.0", work, {"/usr/bin/apt-get", "install", "-y"}};
  }
  // Signs with the accepted key unless another is given. The signature covers only the package
  // bytes, not the announced version, so a test can pair a properly signed package with any
  // version.
  std::string input(const std::string& version, const std::string& bytes,
                    const test::MinisignKey* key = nullptr) const {
    const std::string signature = (key ? key : key_.get())->sign(dir_->path(), bytes);
    return write_helper_input({version, signature, bytes});
  }
};

TEST_F(DebHelper, InstallsTheVerifiedBytesFromAPrivateFolder) {
  ScopedTempDir temp;
  const fs::path work = temp.path() / "work";
  const std::string deb = package("0.4.0");
  RecordingRunner runner;
  ASSERT_EQ(error_of(run_helper(input("0.4.0", deb), config(work), runner)), std::nullopt);
  // Three words of the configured command, then the package path appended as the last argument.
  ASSERT_EQ(runner.argv.size(), 4u);
  EXPECT_EQ((std::vector<std::string>(runner.argv.begin(), runner.argv.end() - 1)),
            (std::vector<std::string>{"/usr/bin/apt-get", "install", "-y"}));
  EXPECT_TRUE(runner.argv.back().starts_with(work.string() + "/install-"));
  EXPECT_TRUE(runner.argv.back().ends_with("/orvan-desktop_0.4.0.deb"));
  EXPECT_EQ(runner.package, deb);
  EXPECT_EQ(runner.file_mode, 0600u);
  EXPECT_EQ(runner.folder_mode, 0700u);
  struct stat st;
  // The work folder didn't exist before the run, so this mode is the one the helper gave it.
  ASSERT_EQ(::lstat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Only the lock stays.
  for (const auto& entry : fs::directory_iterator(work)) {
    EXPECT_EQ(entry.path().filename(), kInstallLockFile);
  }
}

TEST_F(DebHelper, RefusesAndInstallsNothing) {
  ScopedTempDir temp;
  const fs::path work = temp.path() / "work";
  const std::string deb = package("0.4.0");
  std::string flipped = deb;
  // Flipping one bit leaves the size unchanged, so the framing still holds and only the signature
  // check can notice the difference.
  flipped[flipped.size() / 2] ^= 1;
  // 0.3.5 is newer than the installed 0.3.0, so announcing it as 0.4.0 fails on the mismatch with
  // the package's own version, not on its age.
  const std::string old_deb = package("0.3.5");
  struct Case {
    const char* what;
    std::string input;
  };
  const Case cases[] = {
      {"not the framed input", deb},
      {"another key", input("0.4.0", deb, other_.get())},
      {"changed after signing",
       write_helper_input({"0.4.0", key_->sign(dir_->path(), deb), flipped})},
      {"not a Debian package", input("0.4.0", "PK\x03\x04 zip")},
      {"an older signed package announced as new", input("0.4.0", old_deb)},
      {"announced as older than its own version", input("0.3.5", deb)},
      {"not newer than the installed version", input("0.3.0", package("0.3.0"))},
      {"not a canonical version", input("v0.4.0", deb)},
      {"another package signed with the same key", input("0.4.0", package("0.4.0", "orvan-agent"))},
  };
  for (const auto& c : cases) {
    RecordingRunner runner;
    EXPECT_FALSE(run_helper(c.input, config(work), runner)) << c.what;
    EXPECT_TRUE(runner.argv.empty()) << c.what;
    // A case may be refused before the work folder is created, so its absence is fine.
    if (fs::exists(work)) {
      for (const auto& entry : fs::directory_iterator(work)) {
        EXPECT_EQ(entry.path().filename(), kInstallLockFile) << c.what;
      }
    }
  }

  // Another installation holds the lock.
  fs::create_directories(work);
  // The lock is held through this variable until the test ends, so the otherwise valid request
  // below meets a busy installation.
  auto held = lock_installation(work / kInstallLockFile);
  ASSERT_TRUE(held);
  RecordingRunner runner;
  // The exact text matters here: any other refusal would also fail the run, but wouldn't show that
  // the lock caused it.
  EXPECT_EQ(error_of(run_helper(input("0.4.0", deb), config(work), runner)),
            std::string(kInstallBusy));
  EXPECT_TRUE(runner.argv.empty());
}

TEST_F(DebHelper, TheWorkFolderMustBeItsOwnAndPrivate) {
  ScopedTempDir temp;
  const std::string deb = package("0.4.0");
  fs::create_directory(temp.path() / "open");
  // The mode is set separately because the umask can remove write bits when the folder is created.
  fs::permissions(temp.path() / "open", fs::perms(0777));
  // A group that may write there could swap the package between the check and the install.
  fs::create_directory(temp.path() / "group");
  fs::permissions(temp.path() / "group", fs::perms(0770));
  fs::create_symlink(temp.path() / "open", temp.path() / "link");
  for (const char* name : {"open", "group", "link"}) {
    RecordingRunner runner;
    // The request is the one that installs successfully elsewhere, so the refusal comes from the
    // folder alone.
    EXPECT_FALSE(run_helper(input("0.4.0", deb), config(temp.path() / name), runner)) << name;
    EXPECT_TRUE(runner.argv.empty()) << name;
  }
}

}  // namespace
}  // namespace orvan::update
