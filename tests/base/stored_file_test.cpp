// Files the shell owns: reading what is at their place, keeping an unreadable one aside under a
// fresh name, and replacing one without losing it.
#include "base/stored_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace orvan::files {
namespace {

namespace fs = std::filesystem;
using test_support::kept_name;
using test_support::read_file_text;
using test_support::ScopedTempDir;
using test_support::take_every_kept_name;
using test_support::write_file_text;
using State = StoredText::State;

std::string os_text(int err) {
  return std::generic_category().message(err);
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class StoredFileTest : public testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "zoom.json"; }
  ScopedTempDir dir_;
};

TEST_F(StoredFileTest, ReadsOnlyARegularFileAndNeverWaits) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    State state;
    std::string text_or_reason;
  } cases[] = {
      {"nothing there", [](const fs::path&) {}, State::Absent, ""},
      {"a file", [](const fs::path& f) { write_file_text(f, "{\"a\": 1}"); }, State::Text,
       "{\"a\": 1}"},
      {"an empty file", [](const fs::path& f) { write_file_text(f, ""); }, State::Text, ""},
      {"a link to a file",
       [](const fs::path& f) {
         write_file_text(f.string() + ".target", "{}");
         fs::create_symlink(f.string() + ".target", f);
       },
       State::Text, "{}"},
      {"a link to nothing", [](const fs::path& f) { fs::create_symlink(f.string() + ".gone", f); },
       State::Absent, ""},
      // A file where its folder should be: no file there either.
      {"a file as its folder", [](const fs::path& f) { write_file_text(f.parent_path(), "x"); },
       State::Absent, ""},
      {"a folder", [](const fs::path& f) { fs::create_directories(f / "x"); }, State::Unreadable,
       os_text(EISDIR)},
      // Opening a FIFO for reading would wait for a writer for ever.
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       State::Unreadable, "not a regular file"},
      {"a file larger than any of ours",
       [](const fs::path& f) {
         write_file_text(f, "{");
         fs::resize_file(f, kMaxStoredSize + 1);
       },
       State::Unreadable, os_text(EFBIG)},
      // Written back, a value nested this deep would recurse as deep.
      {"a file nested too deep",
       [](const fs::path& f) {
         write_file_text(f, "{\"x\": " + std::string(kMaxStoredNesting, '[') + "]}");
       },
       State::Unreadable, "nested too deep"},
      {"brackets in strings do not nest",
       [](const fs::path& f) {
         write_file_text(f, "{\"x\": \"\\\"" + std::string(kMaxStoredNesting * 2, '[') + "\"}");
       },
       State::Text, "{\"x\": \"\\\"" + std::string(kMaxStoredNesting * 2, '[') + "\"}"},
      {"the deepest nesting that is read",
       [](const fs::path& f) { write_file_text(f, std::string(kMaxStoredNesting, '[')); },
       State::Text, std::string(kMaxStoredNesting, '[')},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    const fs::path file = dir.path() / "config" / "zoom.json";
    if (c.name != std::string("a file as its folder")) fs::create_directories(file.parent_path());
    c.make(file);
    const StoredText found = read_stored(file);
    EXPECT_EQ(found.state, c.state) << c.name;
    EXPECT_EQ(found.state == State::Text ? found.text : found.reason, c.text_or_reason) << c.name;
  }
}

TEST_F(StoredFileTest, KeepsEachUnreadableVersionUnderANameOfItsOwn) {
  for (int i = 0; i < 4; ++i) {
    const std::string version = "broken " + std::to_string(i);
    write_file_text(file(), version);
    const auto kept = keep_aside(file());
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, kept_name(file(), i));
    EXPECT_EQ(read_file_text(file()), version) << "the file keeps its own name too";
    // A new version under the old name must not reach the kept one: write it anew.
    fs::remove(file());
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read_file_text(kept_name(file(), i)), "broken " + std::to_string(i));
  }
}

TEST_F(StoredFileTest, NothingFoundUnderAKeptNameIsFollowedOrReplaced) {
  write_file_text(file(), "broken");
  // A link planted at the first name, pointing where a write would do harm.
  const fs::path target = dir_.path() / "elsewhere";
  write_file_text(target, "not yours");
  fs::create_symlink(target, kept_name(file(), 0));
  // A dangling link and a folder at the next ones.
  fs::create_symlink(dir_.path() / "nowhere", kept_name(file(), 1));
  fs::create_directories(kept_name(file(), 2) / "x");

  const auto kept = keep_aside(file());
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, kept_name(file(), 3));
  EXPECT_EQ(read_file_text(*kept), "broken");
  EXPECT_EQ(read_file_text(target), "not yours");
  EXPECT_TRUE(fs::is_symlink(kept_name(file(), 0)));
  EXPECT_TRUE(fs::is_symlink(kept_name(file(), 1)));
  EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
  EXPECT_TRUE(fs::is_directory(kept_name(file(), 2) / "x"));
}

TEST_F(StoredFileTest, KeepsWhatCannotBeReadAndAFileThatIsALink) {
  // Bytes that cannot be read are linked, not copied.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto kept = keep_aside(file());
  ASSERT_TRUE(kept) << kept.error();
  struct stat info;
  ASSERT_EQ(::lstat(kept->c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  fs::remove(file());

  // A link at the file's place is kept as that link; its target stays as it was.
  const fs::path target = dir_.path() / "dotfiles-zoom.json";
  write_file_text(target, "mine");
  fs::create_symlink(target, file());
  kept = keep_aside(file());
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(fs::is_symlink(*kept));
  EXPECT_EQ(fs::read_symlink(*kept), target);
}

TEST_F(StoredFileTest, FailsWhenNoNameCanBeTaken) {
  const struct {
    const char* name;
    fs::path file;
    std::function<void(const fs::path&)> block;
    std::string reason;
  } cases[] = {
      {"every name taken", dir_.path() / "zoom.json", take_every_kept_name, os_text(EEXIST)},
      // Room for the file's name, none for ".bad" after it.
      {"a name too long", dir_.path() / (std::string(252, 'z') + ".js"), [](const fs::path&) {},
       os_text(ENAMETOOLONG)},
  };
  for (const auto& c : cases) {
    write_file_text(c.file, "broken");
    c.block(c.file);
    const auto before = names_in(dir_.path());
    const auto kept = keep_aside(c.file);
    ASSERT_FALSE(kept) << c.name;
    EXPECT_EQ(kept.error(), c.reason) << c.name;
    EXPECT_EQ(names_in(dir_.path()), before) << c.name;
    EXPECT_EQ(read_file_text(c.file), "broken") << c.name;
  }
}

// The writer of a file whose known form is a text starting with "ok"; what follows is its
// carried part, written after the new value.
std::optional<std::string> compose(const std::optional<std::string>& current) {
  if (!current) return std::string("ok new");
  if (!current->starts_with("ok")) return std::nullopt;
  return "ok new" + current->substr(2);
}

TEST_F(StoredFileTest, ReplacesOverWhatIsThereKeepingWhatCannotBeRead) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string written;
    std::optional<int> kept;  // which kept name the old file took
  } cases[] = {
      {"no file", [](const fs::path&) {}, "ok new", std::nullopt},
      {"a file of its kind: what it holds beyond is carried",
       [](const fs::path& f) { write_file_text(f, "ok +later"); }, "ok new +later", std::nullopt},
      {"a file of another kind", [](const fs::path& f) { write_file_text(f, "garbage"); }, "ok new",
       0},
      {"an earlier copy stays",
       [](const fs::path& f) {
         write_file_text(kept_name(f, 0), "earlier");
         write_file_text(f, "garbage");
       },
       "ok new", 1},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "ok new", 0},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    const fs::path file = dir.path() / "zoom.json";
    c.make(file);
    const StoredText before = read_stored(file);
    const Replaced replaced = replace_stored(file, compose);
    EXPECT_TRUE(replaced.ok()) << c.name << ": " << replaced.failure.value_or("");
    EXPECT_EQ(read_file_text(file), c.written) << c.name;
    if (!c.kept) {
      EXPECT_EQ(replaced.kept_as, std::nullopt) << c.name;
      continue;
    }
    EXPECT_EQ(replaced.kept_as, kept_name(file, *c.kept)) << c.name;
    if (before.state == State::Text) {
      EXPECT_EQ(read_file_text(kept_name(file, *c.kept)), before.text) << c.name;
    }
    if (*c.kept > 0) EXPECT_EQ(read_file_text(kept_name(file, 0)), "earlier") << c.name;
  }
}

TEST_F(StoredFileTest, WritesNothingWhenTheOldFileCannotBeKept) {
  write_file_text(file(), "garbage");
  take_every_kept_name(file());
  const auto before = names_in(dir_.path());
  const Replaced replaced = replace_stored(file(), compose);
  EXPECT_FALSE(replaced.ok());
  EXPECT_TRUE(replaced.keeping);
  EXPECT_EQ(replaced.failure, os_text(EEXIST));
  EXPECT_EQ(replaced.kept_as, std::nullopt);
  EXPECT_EQ(read_file_text(file()), "garbage");
  EXPECT_EQ(names_in(dir_.path()), before) << "no temporary file left";
}

TEST_F(StoredFileTest, AFailedWriteSaysWhyAndLeavesTheFolderAsItWas) {
  // A folder at the file's place: nothing to keep, and nothing can be written over it.
  fs::create_directories(file() / "inside");
  Replaced replaced = replace_stored(file(), compose);
  EXPECT_FALSE(replaced.keeping);
  EXPECT_EQ(replaced.failure, os_text(EISDIR));
  EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"zoom.json"});
  // No folder to write into.
  replaced = replace_stored(dir_.path() / "missing" / "zoom.json", compose);
  EXPECT_FALSE(replaced.keeping);
  EXPECT_EQ(replaced.failure, os_text(ENOENT));
}

}  // namespace
}  // namespace orvan::files
