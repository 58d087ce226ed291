/*
 * Checks the desktop entry that starts the program at login: how a program path is written into
 * its Exec line, how a key is read back, and how the entry is switched on, off and carried over an
 * update. The state lives in the entry file alone, so the tests write or read that file around
 * each call. Escaping is checked in both directions, since an entry with a badly quoted path would
 * start nothing or something else.
 */
#include "platform/gtk/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "support/desktop_exec.h"
#include "support/temp_dir.h"

namespace orvan::gtk {
namespace {

namespace fs = std::filesystem;
using test_support::read_exec_argument;
using test_support::ScopedTempDir;

// The path as the system knows it, and the exact text expected after "Exec=".
struct ExecCase {
  std::string program;
  std::string value;
};

class ExecValue : public testing::TestWithParam<ExecCase> {};

// Compares the exact text and then decodes it again with a separate reader, so a wrong expectation
// in the table would show up as well.
TEST_P(ExecValue, QuotesOnlyWhatNeedsItAndReadsBack) {
  const auto& [program, value] = GetParam();
  auto written = desktop_exec_value(program);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, value);
  EXPECT_EQ(read_exec_argument(*written), program);
  // A raw line break in a path would end the Exec line and let the rest count as further keys, so
  // it has to be written as a backslash and an n.
  EXPECT_EQ(written->find('\n'), std::string::npos) << "one line";
}

// Two layers of escaping apply. In "/x/$HOME/o" the dollar gets a backslash for the quoted
// argument, and that backslash is doubled for the entry's string value, which gives \\$. A
// backslash in the path becomes two and then four. A percent sign is doubled even without quotes,
// because a single one starts a field code.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecValue,
    testing::Values(ExecCase{"/usr/bin/orvan-desktop", "/usr/bin/orvan-desktop"},
                    ExecCase{"/opt/ç ğ/orvan-desktop", R"("/opt/ç ğ/orvan-desktop")"},
                    ExecCase{"/a/100%/o", "/a/100%%/o"},
                    ExecCase{"/a b/100%/o", R"("/a b/100%%/o")"},
                    ExecCase{"/a=b,c+d:e@f/o", "/a=b,c+d:e@f/o"},
                    ExecCase{"/x/$HOME/o", R"("/x/\\$HOME/o")"}, ExecCase{"/a\\b", R"("/a\\\\b")"},
                    ExecCase{"/a\"b", R"("/a\\"b")"}, ExecCase{"/a`b", R"("/a\\`b")"},
                    ExecCase{"/a'b", R"("/a'b")"}, ExecCase{"/a\nb", R"("/a\nb")"},
                    ExecCase{"/a\tb", R"("/a\tb")"}, ExecCase{"/a\rb", R"("/a\rb")"},
                    ExecCase{"/~x/a;b|c&d>e<f*g?h#i(j)k", R"("/~x/a;b|c&d>e<f*g?h#i(j)k")"}));

TEST(ExecValue, RefusesWhatAnEntryCannotCarry) {
  // An empty path, a byte that is not UTF-8 and control characters are refused. The last string is
  // given its length, or it would end at the zero byte and become the acceptable "/a".
  for (std::string program : {std::string(), std::string("/a\xff"), std::string("/a\x01z"),
                              std::string("/a\x7fz"), std::string("/a\0z", 4)}) {
    EXPECT_FALSE(desktop_exec_value(program)) << program;
  }
}

// The commented line and the one in [Other] come first, so a plain text search for the key would
// find the wrong one. Spaces around key and value and the carriage return are trimmed.
TEST(DesktopEntryValue, ReadsOnlyTheMainGroup) {
  const std::string entry =
      "# Hidden=true\n[Other]\nHidden=true\n[Desktop Entry]\nName=x\n Hidden = true \r\n";
  EXPECT_EQ(desktop_entry_value(entry, "Hidden"), "true");
  EXPECT_EQ(desktop_entry_value(entry, "Name"), "x");
  EXPECT_EQ(desktop_entry_value(entry, "Exec"), std::nullopt);
  EXPECT_EQ(desktop_entry_value("[Other]\nHidden=true\n", "Hidden"), std::nullopt);
}

// Neither "config" nor "autostart" exists at the start of a test, so enabling has to create both.
class AutostartEntry : public testing::Test {
 protected:
  fs::path file() const {
    return dir.path() / "config" / "autostart" / "dev.orvan.desktop.desktop";
  }
  // Each call gives a new object, so what one call did can reach the next through the file alone.
  XdgAutostart autostart(std::string program = "/opt/Orvan Desktop/orvan-desktop") const {
    return XdgAutostart({file(), std::move(program), "Orvan Desktop", "dev.orvan.desktop"});
  }
  // nullopt when the question fails.
  std::optional<bool> on() const {
    // Keeps "off" apart from "could not tell", which a plain bool would merge.
    auto enabled = autostart().enabled();
    return enabled ? std::optional<bool>(*enabled) : std::nullopt;
  }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  // Lists every name in the folder, so that leftovers of a write are noticed. The folder has to
  // exist, or the iterator throws.
  std::vector<std::string> folder_listing() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(file().parent_path())) {
      names.push_back(item.path().filename().string());
    }
    return names;
  }

  ScopedTempDir dir;
};

TEST_F(AutostartEntry, EnableWritesTheEntryAndDisableRemovesIt) {
  // No file, and not even its folder, counts as off and not as an error.
  EXPECT_EQ(on(), false);
  ASSERT_TRUE(autostart().enable());
  // The whole text is compared, so a change to any key or to their order has to be repeated here.
  // The path is quoted because of its space.
  EXPECT_EQ(files::read(file()),
            "[Desktop Entry]\nType=Application\nName=Orvan Desktop\n"
            "Exec=\"/opt/Orvan Desktop/orvan-desktop\"\nIcon=dev.orvan.desktop\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(on(), true);
  // Only the entry: no temporary file is left beside it.
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"dev.orvan.desktop.desktop"});

  ASSERT_TRUE(autostart().disable());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(on(), false);
  EXPECT_TRUE(autostart().disable()) << "nothing to remove is no failure";
}

TEST_F(AutostartEntry, AHiddenEntryIsOffUntilEnabledAgain) {
  write("[Desktop Entry]\nType=Application\nExec=/old/path\nHidden=true\n");
  EXPECT_EQ(on(), false);
  write("[Desktop Entry]\nType=Application\nExec=/old/path\nHidden=false\n");
  // A Hidden key that says false leaves the entry on; the value decides, not the presence of the
  // key.
  EXPECT_EQ(on(), true);
  write("[Desktop Entry]\nHidden=true\n");
  // Enabling replaces the whole entry, which then starts the running program.
  ASSERT_TRUE(autostart("/usr/bin/orvan-desktop").enable());
  EXPECT_EQ(on(), true);
  EXPECT_EQ(desktop_entry_value(*files::read(file()), "Exec"), "/usr/bin/orvan-desktop");
  // The old Hidden line must be gone, since left in place it would keep the entry off after
  // enabling.
  EXPECT_EQ(desktop_entry_value(*files::read(file()), "Hidden"), std::nullopt);
}

// The installation keeps each version in its own folder and reaches the running one through
// "current". An entry that names a version folder has to be moved to "current", or login would
// keep starting the old program.
TEST_F(AutostartEntry, AnEntryOfAnotherVersionOfThisInstallationIsRewritten) {
  const std::string root = "/home/u/.local/lib/Orvan Desktop";
  const auto stable = autostart(root + "/current/bin/orvan-desktop");
  const std::string ours = *desktop_exec_value(root + "/current/bin/orvan-desktop");
  struct Case {
    std::string exec;
    std::string hidden;
    std::string after;
  };
  const std::string old_version = *desktop_exec_value(root + "/0.3.0/bin/orvan-desktop");
  const Case cases[] = {
      {old_version, "false", ours},        // the version before an update
      {old_version, "true", old_version},  // switched off: stays off
      {"/usr/bin/orvan-desktop", "false", "/usr/bin/orvan-desktop"},  // another installation
      {"\"/home/u/.local/lib/Orvan Desktop2/0.3.0/bin/orvan-desktop\"", "false",
       "\"/home/u/.local/lib/Orvan Desktop2/0.3.0/bin/orvan-desktop\""},
      {ours, "false", ours},
  };
  // The entry changes only if it is on and its program lies inside root. "Orvan Desktop2" begins
  // with the same characters as root but is another folder, so the comparison has to stop at a
  // path separator. In each unchanged case the call still reports success.
  for (const auto& c : cases) {
    write("[Desktop Entry]\nType=Application\nExec=" + c.exec + "\nHidden=" + c.hidden + "\n");
    ASSERT_TRUE(stable.update_within(root)) << c.exec;
    EXPECT_EQ(desktop_entry_value(*files::read(file()), "Exec"), c.after) << c.exec;
  }
  fs::remove(file());
  ASSERT_TRUE(stable.update_within(root));
  EXPECT_FALSE(fs::exists(file())) << "no entry: none is made";
  write("[Desktop Entry]\nExec=" + old_version + "\n");
  ASSERT_TRUE(stable.update_within(""));
  EXPECT_EQ(desktop_entry_value(*files::read(file()), "Exec"), old_version) << "not a bundle";
}

TEST_F(AutostartEntry, FailuresAreReportedAndLeaveTheOldEntry) {
  // A program path that no entry can carry writes nothing.
  EXPECT_FALSE(autostart("/a\x01z").enable());
  // The path is refused before anything is created or replaced.
  EXPECT_FALSE(fs::exists(file()));

  write("[Desktop Entry]\nExec=/old\n");
  // Creating and removing files needs write permission on the folder, whatever the mode of the
  // file itself, so both enabling and disabling fail now.
  ASSERT_EQ(::chmod(file().parent_path().c_str(), 0500), 0);
  // Root is not held back by permission bits, so the failures can be expected only of other users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(autostart().enable());
    EXPECT_FALSE(autostart().disable());
    EXPECT_EQ(desktop_entry_value(*files::read(file()), "Exec"), "/old");
  }
  // Restored so that the folder can be emptied below and cleaned up at the end. The checks above
  // use EXPECT, which lets a failed one still reach this line.
  ASSERT_EQ(::chmod(file().parent_path().c_str(), 0700), 0);

  // The autostart folder's place is taken by a file.
  fs::remove_all(file().parent_path());
  std::ofstream(file().parent_path()) << "x";
  auto enabled = autostart().enable();
  ASSERT_FALSE(enabled);
  // The message is checked for being there and not for its wording, which depends on the system.
  EXPECT_FALSE(enabled.error().empty());
  // A path that leads through a plain file cannot hold an entry, so the answer is off and not a
  // failed question.
  EXPECT_EQ(on(), false);
}

}  // namespace
}  // namespace orvan::gtk
