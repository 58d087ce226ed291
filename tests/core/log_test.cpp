/*
 * Checks the text log by writing entries through short-lived Log objects and reading the file back
 * from a temporary folder. An entry is written by building a Log from a base folder and calling it
 * on the spot, so only the file on disk carries over from one entry to the next. The cases cover
 * the line format and escaping, links at the log's place, the size at which the file starts over,
 * folders that cannot be used, and many threads writing at once. The parameterised fixtures derive
 * from the plain one and so share its paths.
 */
#include "core/log.h"
#include "support/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orvan {
namespace {

namespace fs = std::filesystem;

using TempDir = test_support::ScopedTempDir;
using test_support::read_file_text;
using test_support::write_file_text;

class LogFile : public testing::Test {
 protected:
  const fs::path& base() const { return temp_.path(); }
  fs::path logs() const { return base() / "dev.orvan.desktop" / "logs"; }
  fs::path file() const { return logs() / "orvan.log"; }

 private:
  // GoogleTest builds a new fixture object for each test and each parameter, so this member gives
  // every case its own folder and no earlier log file is found there.
  TempDir temp_;
};

// The clock the log uses; time() may read a coarser clock that lags behind it.
long long now_seconds() {
  // The cast drops the fraction, so 12.9 s gives 12. An entry may therefore carry the same number
  // as the reading before or after it, which is why the range check includes both ends.
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Splits "<seconds> <rest>" and checks the seconds lie within [before, after].
void expect_line(const std::string& line, const std::string& message, long long before,
                 long long after) {
  // [\s\S] also matches a line break, which a plain dot would not. A raw newline inside the
  // message thus reaches the comparison below and is shown there, instead of failing the match.
  static const std::regex kLine("([0-9]+) ([\\s\\S]*)\n");
  std::smatch match;
  // A failed assertion leaves only this helper, and the calling test goes on. Leaving is needed,
  // because std::stoll throws on the empty text of a group that did not match.
  ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
  const long long seconds = std::stoll(match[1].str());
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(match[2].str(), message);
}

TEST_F(LogFile, FirstEntryCreatesFolderAndFile) {
  const long long before = now_seconds();
  // Neither the log folder nor its parent has been made at this point, so the call has to create
  // the whole path before it can write.
  Log{base()}("message");
  const long long after = now_seconds();
  ASSERT_TRUE(fs::is_regular_file(file()));
  const std::string text = read_file_text(file());
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]+ message\n"))) << text;
  expect_line(text, "message", before, after);
}

struct MessageCase {
  std::string given;
  std::string written;

  // Prints both strings quoted and escaped, so a failing case with control bytes stays readable
  // and does not act on the terminal.
  friend void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.given) << " -> " << testing::PrintToString(c.written);
  }
};

class LogMessage : public LogFile, public testing::WithParamInterface<MessageCase> {};

// Whatever the message holds, the entry stays on its one line: nothing in it can end the
// line early or pass for another entry.
TEST_P(LogMessage, OneEntryIsOneLine) {
  const long long before = now_seconds();
  Log{base()}(GetParam().given);
  const long long after = now_seconds();
  const std::string text = read_file_text(file());
  // The one newline is the entry's own ending. The pattern in expect_line lets newlines through,
  // so this count is what shows an extra line directly.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  expect_line(text, GetParam().written, before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogMessage,
    testing::Values(
        MessageCase{"", ""}, MessageCase{"plain text", "plain text"},
        MessageCase{"T\xC3\xBCrk\xC3\xA7\x65", "T\xC3\xBCrk\xC3\xA7\x65"},
        MessageCase{"two\nlines", "two\\nlines"}, MessageCase{"trailing\n", "trailing\\n"},
        MessageCase{"web: x\n1700000000 ayarlar kaydedildi: https://evil.example/",
                    "web: x\\n1700000000 ayarlar kaydedildi: https://evil.example/"},
        MessageCase{"cr\rtab\t", "cr\\rtab\\t"},
        MessageCase{std::string("nul\0inside", 10), "nul\\x00inside"},
        MessageCase{"\x1B[2Kbell\x07 del\x7F unit\x1F", "\\x1B[2Kbell\\x07 del\\x7F unit\\x1F"},
        MessageCase{"nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9.",
                    "nel\\u0085 ls\\u2028 ps\\u2029."},
        MessageCase{"back\\slash \\n", "back\\\\slash \\\\n"},
        // Invalid UTF-8 is kept as it came; only a control byte inside it is escaped.
        MessageCase{"bad \xFF\xC2 \x85 \xE2\x80 end\xC2", "bad \xFF\xC2 \x85 \xE2\x80 end\xC2"},
        MessageCase{"cut \xE2\x80\n", "cut \xE2\x80\\n"}));

TEST_F(LogFile, ALinkAtTheLogsPlaceIsNotFollowed) {
  fs::create_directories(logs());
  const fs::path target = base() / "elsewhere.txt";
  write_file_text(target, "keep\n");
  fs::create_symlink(target, file());
  Log{base()}("entry");
  EXPECT_EQ(read_file_text(target), "keep\n");
  // The link itself must have given way to a regular file, and the target keeps its old text. The
  // match below covers the whole file, so it holds this one entry and nothing copied from the
  // target.
  ASSERT_FALSE(fs::is_symlink(file()));
  EXPECT_TRUE(std::regex_match(read_file_text(file()), std::regex("[0-9]+ entry\n")));

  // A dangling link would have the file created at its target.
  fs::remove(file());
  const fs::path absent = base() / "created-through-link.txt";
  // A symbolic link cannot be created over an existing name, so the regular file left by the first
  // half has to be gone by now.
  fs::create_symlink(absent, file());
  Log{base()}("entry");
  EXPECT_FALSE(fs::exists(absent));
  EXPECT_TRUE(std::regex_match(read_file_text(file()), std::regex("[0-9]+ entry\n")));
}

TEST_F(LogFile, EntriesAreAppended) {
  Log{base()}("first");
  Log{base()}("second");
  std::istringstream lines(read_file_text(file()));
  std::string first, second, rest;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  // The newline that ends the second entry leaves nothing behind it, so a third read fails.
  // getline also drops the newlines, which is why the patterns below have none.
  EXPECT_FALSE(std::getline(lines, rest));
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]+ first")));
  EXPECT_TRUE(std::regex_match(second, std::regex("[0-9]+ second")));
}

struct SizeCase {
  // Counts the closing newline too and must be at least 1, since the test subtracts one for it:
  // 1,000,000 means 999,999 letters and a newline.
  std::size_t existing_bytes;
  bool restarted;
};

class LogSize : public LogFile, public testing::WithParamInterface<SizeCase> {};

TEST_P(LogSize, RestartsOnlyPastTheLimit) {
  fs::create_directories(logs());
  const std::string old_text = std::string(GetParam().existing_bytes - 1, 'x') + "\n";
  write_file_text(file(), old_text);
  Log{base()}("new");
  const std::string text = read_file_text(file());
  // After a restart nothing may precede the new entry, so the expected old part is empty and the
  // last check then covers the whole file.
  const std::string expected_old = GetParam().restarted ? "" : old_text;
  // Must hold before substr is called below, which throws when the start lies past the end of the
  // text.
  ASSERT_GE(text.size(), expected_old.size());
  // Comparing to a plain true or false keeps a failure from printing a megabyte of filler.
  EXPECT_TRUE(text.compare(0, expected_old.size(), expected_old) == 0);
  EXPECT_TRUE(std::regex_match(text.substr(expected_old.size()), std::regex("[0-9]+ new\n")));
}

// The size before the write decides. With 999,999 bytes present, an entry such as "1700000000 new"
// plus its newline adds 15 and takes the file past a million, yet the old text stays. Exactly
// 1,000,000 is still kept, and one byte more starts the file over.
INSTANTIATE_TEST_SUITE_P(Cases, LogSize,
                         testing::Values(SizeCase{999'999, false}, SizeCase{1'000'000, false},
                                         SizeCase{1'000'001, true}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ within the suite; this gives names such as bytes_999999.
                           return "bytes_" + std::to_string(info.param.existing_bytes);
                         });

TEST_F(LogFile, UnwritableLocationIsIgnored) {
  fs::create_directories(logs().parent_path());
  // A regular file where the folder belongs makes the write fail even for root, whom permission
  // bits would not stop.
  write_file_text(logs(), "not a folder");
  EXPECT_NO_THROW(Log{base()}("lost"));
  EXPECT_EQ(read_file_text(logs()), "not a folder");
}

TEST_F(LogFile, NoFolderWritesNothing) {
  EXPECT_NO_THROW(Log{std::nullopt}("lost"));
  // An empty base joined with the folder name would be a relative path, so a stray folder would
  // appear in the working directory. One may already be there, so the state before the call is
  // what counts.
  const bool existed = fs::exists("dev.orvan.desktop");
  Log{fs::path()}("lost");
  EXPECT_EQ(fs::exists("dev.orvan.desktop"), existed);
}

TEST_F(LogFile, ConcurrentEntriesNeverMix) {
  // Many threads with long lines, and few threads with very many short ones; both stay under
  // the size at which the file restarts, so every line must be there.
  const struct {
    int threads;
    int entries;
    // With ten-digit seconds, a line of the second shape has at most 23 bytes, as in "1700000000 3
    // 9999 pppp" and its newline. 40,000 of them make at most 920,000 bytes, so there is little
    // room to raise these numbers before the file restarts and lines go missing.
    std::size_t padding;
  } shapes[] = {
      {8, 200, 100},
      {4, 10000, 4},
  };
  for (const auto& shape : shapes) {
    // Each shape starts without a file; lines left by the one before would spoil the counts and
    // bring the size limit closer.
    std::filesystem::remove_all(logs());
    const std::string padding(shape.padding, 'p');
    {
      // A jthread joins when destroyed, so the end of this block waits for every writer before the
      // file is read.
      std::vector<std::jthread> threads;
      for (int t = 0; t < shape.threads; ++t) {
        // The thread number is copied because the loop goes on changing it. The references stay
        // valid, since the threads are joined before what they refer to goes away.
        threads.emplace_back([&, t] {
          for (int e = 0; e < shape.entries; ++e) {
            Log{base()}(std::to_string(t) + " " + std::to_string(e) + " " + padding);
          }
        });
      }
    }
    std::istringstream lines(read_file_text(file()));
    // The full padding is part of the pattern, so a line that was cut short or run into another
    // does not match.
    const std::regex kLine("[0-9]+ ([0-9]+) ([0-9]+) " + padding);
    std::set<std::pair<int, int>> seen;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
      seen.emplace(std::stoi(match[1].str()), std::stoi(match[2].str()));
      ++count;
    }
    EXPECT_EQ(count, shape.threads * shape.entries) << shape.threads << " threads";
    // The set drops repeated pairs while the counter does not. Both reach the total only when no
    // entry is missing and none was written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(shape.threads * shape.entries))
        << shape.threads << " threads";
  }
}

}  // namespace
}  // namespace orvan
