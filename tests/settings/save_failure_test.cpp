// Saves whose file cannot be written, on real file systems: what the settings page is told, in
// Turkish with the system's reason after it, and the log's line for it.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "settings/feature.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/result.h"

namespace orvan::settings {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;
using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::write_file_text;
using testing::ElementsAre;
using testing::IsEmpty;

// Builds expected reasons from the error number, so the tests follow the system's wording instead
// of a fixed text.
std::string os_text(int err) {
  return std::generic_category().message(err);
}

// The names in `folder`; empty when it is no folder.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Given an error code, the iterator does not throw when the folder is missing or is a file; it
  // starts at its end and the loop body never runs.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

Settings typed() {
  Settings s;
  s.server_url = "https://typed.example/";
  return s;
}

// One save into a roaming folder of its own, the log in another.
struct SaveSetup {
  SaveSetup() {
    platform.set_roaming_dir(roaming.path());
    store.subscribe([this](const Settings& s) { told.push_back(s.server_url); });
  }
  // Only builds the path. The setup does not create the folder, so a case can put a plain file in
  // its place.
  fs::path folder() const { return roaming.path() / "dev.orvan.desktop"; }
  fs::path file() const { return folder() / "settings.json"; }
  std::vector<std::string> logged() const { return log_messages(logs.path()); }

  ScopedTempDir roaming;
  // Outside the settings folder, so lines can still be written when that folder is blocked or
  // full, and the parent can read what a forked child logged.
  ScopedTempDir logs;
  RecordingPlatform platform;
  Log log{logs.path()};
  Store store{Settings{}};
  std::vector<std::string> told;
};

TEST(SettingsSaveFailure, SaysWhatWentWrongWithTheSystemsReasonAndLogsIt) {
  const struct {
    const char* what;
    // Runs on a fresh setup just before the save and blocks one of the two places the save needs.
    std::function<void(const SaveSetup&)> arrange;
    std::string told;
  } cases[] = {
      {"the file's place is taken by a folder",
       [](const SaveSetup& s) { write_file_text(s.file() / "inside", "old"); },
       "ayar dosyası yazılamadı (" + os_text(EISDIR) + ")"},
      {"the settings folder's place is taken by a file",
       [](const SaveSetup& s) { write_file_text(s.folder(), "old"); },
       "ayar dizini oluşturulamadı (" + os_text(ENOTDIR) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveSetup s;
    c.arrange(s);
    // Taken after the obstacle is in place: "settings.json" in the first case, nothing in the
    // second, where the folder is a file.
    const auto before = names_in(s.folder());

    EXPECT_EQ(error_of(save(s.store, s.platform, s.log, typed())), c.told);

    EXPECT_THAT(s.logged(), ElementsAre("ayarlar kaydedilemedi: " + c.told));
    EXPECT_EQ(s.store.get(), Settings{});
    EXPECT_THAT(s.told, IsEmpty());
    EXPECT_EQ(names_in(s.folder()), before) << "no temporary file is left";
  }
}

TEST(SettingsSaveFailure, WithoutARoamingFolderItSaysSoAndLogsIt) {
  SaveSetup s;
  s.platform.set_roaming_dir(std::nullopt);
  EXPECT_EQ(error_of(save(s.store, s.platform, s.log, typed())), "ayar dizini bulunamadı");
  EXPECT_THAT(s.logged(), ElementsAre("ayarlar kaydedilemedi: ayar dizini bulunamadı"));
}

// What a save into a full file system did, as the child that made one saw it.
struct FullDiskOutcome {
  std::string skipped;  // why the file system could not be made; empty when it was
  std::string told;
  // False until the child reports otherwise, so a report that breaks off fails the checks.
  bool old_file_kept = false;
  std::vector<std::string> names;  // in the settings folder afterwards
  bool store_unchanged = false;
};

// In a child with a mount namespace of its own: a full 16 KiB tmpfs as the settings folder,
// holding the old file and one that took the rest of the room.
FullDiskOutcome save_into_full_disk(SaveSetup& s) {
  // After the fork the child works on its own copy of the store, so its findings can come back
  // only through this pipe.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {"pipe: " + os_text(errno)};
  const pid_t child = ::fork();
  if (child < 0) return {"fork: " + os_text(errno)};
  if (child == 0) {
    ::close(pipe_ends[0]);
    // Lines in a fixed order: "skip" and the reason, or "ran", the save's message, kept or
    // changed, unchanged or replaced, then one file name per line.
    std::string report;
    fs::create_directories(s.folder());
    // Making every mount private after leaving the shared namespace keeps the tmpfs from appearing
    // outside the child. The chain stops at the first call that fails, so errno below belongs to
    // that call.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", s.folder().c_str(), "tmpfs", 0, "size=16k") != 0) {
      report = std::string("skip\n") + std::strerror(errno);
    } else {
      const std::string old_text = settings_to_file_text(Settings{});
      write_file_text(s.file(), old_text);
      {
        std::ofstream fill(s.folder() / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing each block makes the error show at once. With the old file already inside 16
        // KiB, fewer than four blocks of 4096 bytes fit, so the loop ends quickly.
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               fill.flush()) {
        }
      }
      auto saved = save(s.store, s.platform, s.log, typed());
      report = "ran\n" + (saved ? std::string("saved") : saved.error()) + "\n";
      // The comparison has to happen in the child, because the parent cannot see the files on this
      // mount.
      report += files::read(s.file()) == old_text ? "kept\n" : "changed\n";
      report += s.store.get() == Settings{} ? "unchanged\n" : "replaced\n";
      for (const auto& name : names_in(s.folder())) report += name + "\n";
    }
    (void)files::write_all(pipe_ends[1], report);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[512];
  // Reading ends when the last write end is closed. The parent has closed its own above, so the
  // child's exit ends the loop.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);

  std::vector<std::string> lines;
  for (std::size_t at = 0; at < report.size();) {
    // For "skip\nreason", the first pass cuts at 4 and goes on at 5. The second finds no newline,
    // takes the rest and moves to the end.
    const auto end = report.find('\n', at);
    lines.push_back(report.substr(at, end - at));
    at = end == std::string::npos ? report.size() : end + 1;
  }
  if (lines.size() < 2) return {"the child reported nothing"};
  if (lines[0] == "skip") return {lines[1]};
  FullDiskOutcome outcome;
  outcome.told = lines[1];
  outcome.old_file_kept = lines.size() > 2 && lines[2] == "kept";
  outcome.store_unchanged = lines.size() > 3 && lines[3] == "unchanged";
  // Names start at the fifth line; the minimum keeps the start inside a shorter report.
  outcome.names.assign(lines.begin() + std::min<std::size_t>(4, lines.size()), lines.end());
  return outcome;
}

TEST(SettingsSaveFailure, AFullFileSystemIsToldAndLoggedAndTheOldFileStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a small file system needs root";
  SaveSetup s;
  const FullDiskOutcome outcome = save_into_full_disk(s);
  if (!outcome.skipped.empty()) GTEST_SKIP() << "no tmpfs here: " << outcome.skipped;

  const std::string told = "ayar dosyası yazılamadı (" + os_text(ENOSPC) + ")";
  EXPECT_EQ(outcome.told, told);
  // The child wrote this line, but into the log folder, which lies outside the private mount.
  EXPECT_THAT(s.logged(), ElementsAre("ayarlar kaydedilemedi: " + told));
  EXPECT_TRUE(outcome.old_file_kept);
  EXPECT_TRUE(outcome.store_unchanged);
  EXPECT_THAT(outcome.names, ElementsAre("fill", "settings.json"));
}

}  // namespace
}  // namespace orvan::settings
