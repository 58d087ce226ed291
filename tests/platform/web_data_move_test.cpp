/*
 * Exercises the move of an earlier release's web data to its new folder, using real files in a
 * temporary directory. folder_state tells what lies at a path, plan_move turns the states of the
 * old and new place into a step, and move_folder carries the move out, by rename or by copy. The
 * rename can be passed in, which lets the tests bring about failures that a single file system
 * would not give. Throughout, the old data must survive whatever does not end in a completed move.
 */
#include "platform/web_data_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/web_folders.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace orvan::platform {
namespace {

namespace fs = std::filesystem;
using test_support::read_file_text;
using test_support::ScopedTempDir;
using test_support::write_file_text;

// Permission bits of the path itself, since lstat does not follow a link. A path that cannot be
// read gives 0, which matches none of the modes expected here.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Every pair of states: only a filled old folder moves, and only into a place that holds
// nothing.
TEST(PlanMove, MovesOnlyAFilledFolderIntoAnEmptyPlace) {
  using S = FolderState;
  // The old place decides first: missing or empty means nothing to do, and something other than a
  // folder is left alone even when the new place is free. Only a filled old folder makes the new
  // place matter.
  const std::vector<std::tuple<S, S, MoveStep>> cases = {
      {S::Missing, S::Missing, MoveStep::Nothing},
      {S::Missing, S::Empty, MoveStep::Nothing},
      {S::Missing, S::Filled, MoveStep::Nothing},
      {S::Missing, S::NotAFolder, MoveStep::Nothing},
      {S::Empty, S::Missing, MoveStep::Nothing},
      {S::Empty, S::Empty, MoveStep::Nothing},
      {S::Empty, S::Filled, MoveStep::Nothing},
      {S::Empty, S::NotAFolder, MoveStep::Nothing},
      {S::Filled, S::Missing, MoveStep::Move},
      {S::Filled, S::Empty, MoveStep::Move},
      {S::Filled, S::Filled, MoveStep::LeaveOccupied},
      {S::Filled, S::NotAFolder, MoveStep::LeaveOccupied},
      {S::NotAFolder, S::Missing, MoveStep::LeaveNotAFolder},
      {S::NotAFolder, S::Empty, MoveStep::LeaveNotAFolder},
      {S::NotAFolder, S::Filled, MoveStep::LeaveNotAFolder},
      {S::NotAFolder, S::NotAFolder, MoveStep::LeaveNotAFolder},
  };
  for (const auto& [from, to, step] : cases) {
    EXPECT_EQ(plan_move(from, to), step) << static_cast<int>(from) << " → " << static_cast<int>(to);
  }
}

TEST(FolderState, IsSeenWithoutFollowingALink) {
  ScopedTempDir tmp;
  const fs::path& t = tmp.path();
  fs::create_directory(t / "empty");
  write_file_text(t / "filled" / "a", "x");
  write_file_text(t / "file", "x");
  // The link leads to a filled folder, so following it would give Filled; the expected NotAFolder
  // shows that the link itself is looked at.
  fs::create_directory_symlink(t / "filled", t / "link");
  const std::vector<std::pair<fs::path, FolderState>> cases = {
      {t / "missing", FolderState::Missing}, {t / "empty", FolderState::Empty},
      {t / "filled", FolderState::Filled},   {t / "file", FolderState::NotAFolder},
      {t / "link", FolderState::NotAFolder},
  };
  for (const auto& [path, state] : cases) {
    EXPECT_EQ(folder_state(path), state) << path;
  }
}

TEST(WebFolders, KeepThisReleasesDataUnderTheIdentifierAndNameTheEarlierOnesByProgram) {
  // The new folders lie one level below the identifier's folder, so two levels may have to be
  // made, while the earlier ones sit directly under the base folders. The cookie file lies inside
  // the data folder.
  const auto folders =
      web_folders("/h/.local/share", "/h/.cache", "dev.orvan.desktop", "orvan-desktop");
  EXPECT_EQ(folders.data, "/h/.local/share/dev.orvan.desktop/web");
  EXPECT_EQ(folders.cache, "/h/.cache/dev.orvan.desktop/web");
  EXPECT_EQ(folders.cookies, "/h/.local/share/dev.orvan.desktop/web/cookies.sqlite");
  EXPECT_EQ(folders.earlier_data, "/h/.local/share/orvan-desktop");
  EXPECT_EQ(folders.earlier_cache, "/h/.cache/orvan-desktop");
}

TEST(MakePrivateFolder, MakesNewFoldersOnTheWay0700AndLeavesExistingOnesAlone) {
  ScopedTempDir tmp;
  const fs::path existing = tmp.path() / "share";
  // The mode is set by chmod afterwards because the one a new folder gets depends on the umask.
  fs::create_directory(existing);
  ::chmod(existing.c_str(), 0755);
  const fs::path dir = existing / "dev.orvan.desktop" / "web";
  ASSERT_TRUE(make_private_folder(dir));
  // Folders above the last one keep their mode if they were there before; only those made on the
  // way become 0700.
  EXPECT_EQ(mode_of(existing), 0755u);
  EXPECT_EQ(mode_of(existing / "dev.orvan.desktop"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
  // An existing folder of its own gets the mode too.
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(make_private_folder(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(MakePrivateFile, MakesItEmpty0600KeepsWhatItHoldsAndRefusesALink) {
  ScopedTempDir tmp;
  const fs::path file = tmp.path() / "cookies.sqlite";
  ASSERT_TRUE(make_private_file(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file_text(file), "");
  write_file_text(file, "SQLite format 3");
  ::chmod(file.c_str(), 0644);
  // The second call meets a file with content and a wider mode: it must tighten the mode without
  // emptying the file.
  ASSERT_TRUE(make_private_file(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file_text(file), "SQLite format 3");

  const fs::path elsewhere = tmp.path() / "elsewhere";
  write_file_text(elsewhere, "x");
  ::chmod(elsewhere.c_str(), 0644);
  fs::create_symlink(elsewhere, tmp.path() / "link");
  EXPECT_FALSE(make_private_file(tmp.path() / "link"));
  // The refusal has to come before any change of mode, as a chmod through the link would have
  // altered the file it points to.
  EXPECT_EQ(mode_of(elsewhere), 0644u);
}

// Gives each test an old and a new path under its own temporary directory. Neither exists at the
// start, so a test that needs old data calls fill_old first, and one that needs an occupied new
// place writes it itself.
class MoveFolder : public testing::Test {
 protected:
  // An earlier release's data folder, with a file and a link inside.
  void fill_old() {
    write_file_text(old_ / "localstorage" / "origin.sqlite3", "eski");
    // The link is relative, so it still leads to the file after the whole folder has moved.
    fs::create_symlink("localstorage/origin.sqlite3", old_ / "link");
    ::chmod(old_.c_str(), 0755);
  }

  // Declared first: members are initialised in order of declaration, and both paths below are
  // built from this one.
  ScopedTempDir tmp_;
  const fs::path old_ = tmp_.path() / "share" / "orvan-desktop";
  const fs::path new_ = tmp_.path() / "share" / "dev.orvan.desktop" / "web";
};

TEST_F(MoveFolder, RenamesTheOldFolderIntoTheNewPlace) {
  fill_old();
  const WebDataMove moved = move_folder(old_, new_);
  EXPECT_EQ(moved.outcome, MoveOutcome::Moved);
  EXPECT_EQ(moved.from, old_);
  EXPECT_EQ(moved.to, new_);
  EXPECT_EQ(moved.error, "");
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_EQ(read_file_text(new_ / "localstorage" / "origin.sqlite3"), "eski");
  EXPECT_EQ(fs::read_symlink(new_ / "link"), "localstorage/origin.sqlite3");
  // The old folder was 0755, so 0700 here shows that the move sets the mode and does not just
  // carry it over.
  EXPECT_EQ(mode_of(new_), 0700u);
  EXPECT_EQ(mode_of(new_.parent_path()), 0700u);
}

TEST_F(MoveFolder, ReplacesAnEmptyNewFolder) {
  fill_old();
  // An empty folder counts as a free place, so its presence must not turn the outcome into
  // Occupied.
  fs::create_directories(new_);
  EXPECT_EQ(move_folder(old_, new_).outcome, MoveOutcome::Moved);
  EXPECT_EQ(read_file_text(new_ / "localstorage" / "origin.sqlite3"), "eski");
  EXPECT_FALSE(fs::exists(old_));
}

TEST_F(MoveFolder, NeverOverwritesDataInTheNewPlaceAndLeavesTheOldFolder) {
  fill_old();
  write_file_text(new_ / "localstorage" / "origin.sqlite3", "yeni");
  const WebDataMove kept = move_folder(old_, new_);
  EXPECT_EQ(kept.outcome, MoveOutcome::Occupied);
  // Same file name on both sides with different text, so an overwrite or a merge in either
  // direction would show.
  EXPECT_EQ(read_file_text(new_ / "localstorage" / "origin.sqlite3"), "yeni");
  EXPECT_EQ(read_file_text(old_ / "localstorage" / "origin.sqlite3"), "eski");
}

TEST_F(MoveFolder, LeavesAnOldNameThatIsALinkAndMovesNothingWhereNothingIs) {
  const fs::path target = tmp_.path() / "somewhere";
  write_file_text(target / "a", "x");
  fs::create_directories(old_.parent_path());
  fs::create_directory_symlink(target, old_);
  // The link's target holds data, yet nothing is moved, and the new folder is not even created.
  EXPECT_EQ(move_folder(old_, new_).outcome, MoveOutcome::NotAFolder);
  EXPECT_TRUE(fs::is_symlink(old_));
  EXPECT_FALSE(fs::exists(new_));

  // Removes the link and not its target, so the old name is now missing altogether.
  fs::remove(old_);
  EXPECT_EQ(move_folder(old_, new_).outcome, MoveOutcome::Nothing);
  EXPECT_FALSE(fs::exists(new_));
}

// A rename that the file system refuses for every move out of the old folder.
Rename refusing_from(const fs::path& from, std::errc why) {
  // The path is captured by value because the returned function outlives the reference passed in.
  return [from, why](const fs::path& a, const fs::path& b, std::error_code& ec) {
    if (a == from) {
      ec = std::make_error_code(why);
      return;
    }
    // Renames from other paths are real, so one that puts a finished copy in place can still
    // succeed.
    fs::rename(a, b, ec);
  };
}

TEST_F(MoveFolder, CopiesAcrossFileSystemsThenRemovesTheOldFolder) {
  fill_old();
  // cross_device_link is what a real rename reports between two file systems, so the copy is
  // exercised within one directory.
  const WebDataMove moved =
      move_folder(old_, new_, refusing_from(old_, std::errc::cross_device_link));
  EXPECT_EQ(moved.outcome, MoveOutcome::Moved);
  EXPECT_EQ(moved.error, "");
  EXPECT_EQ(read_file_text(new_ / "localstorage" / "origin.sqlite3"), "eski");
  // The link must arrive as a link, not as a copy of the file it points to.
  EXPECT_TRUE(fs::is_symlink(new_ / "link"));
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_FALSE(fs::exists(new_.string() + ".part"));
  EXPECT_EQ(mode_of(new_), 0700u);
}

TEST_F(MoveFolder, ACopyThatFailsLosesNothingAndLeavesNoPart) {
  fill_old();
  // A named pipe is no file a copy can make.
  ASSERT_EQ(::mkfifo((old_ / "pipe").c_str(), 0600), 0);
  // And a part an interrupted earlier copy left is not taken for data.
  write_file_text(new_.string() + ".part/stale", "x");
  const WebDataMove failed =
      move_folder(old_, new_, refusing_from(old_, std::errc::cross_device_link));
  EXPECT_EQ(failed.outcome, MoveOutcome::Failed);
  EXPECT_NE(failed.error, "");
  // The old folder may go only after the whole copy has succeeded; here the pipe stops the copy,
  // so the old data must still be there.
  EXPECT_EQ(read_file_text(old_ / "localstorage" / "origin.sqlite3"), "eski");
  EXPECT_FALSE(fs::exists(new_));
  // Covers both the stale part written above and whatever this attempt copied before it failed.
  EXPECT_FALSE(fs::exists(new_.string() + ".part"));
}

TEST_F(MoveFolder, ARefusedRenameLosesNothing) {
  fill_old();
  const WebDataMove failed =
      move_folder(old_, new_, refusing_from(old_, std::errc::permission_denied));
  EXPECT_EQ(failed.outcome, MoveOutcome::Failed);
  // The error carries the system's own message. The folder could have been copied, so Failed also
  // shows that this refusal, unlike cross_device_link, does not lead to a copy.
  EXPECT_EQ(failed.error, std::make_error_code(std::errc::permission_denied).message());
  EXPECT_EQ(read_file_text(old_ / "localstorage" / "origin.sqlite3"), "eski");
  EXPECT_FALSE(fs::exists(new_));
}

}  // namespace
}  // namespace orvan::platform
