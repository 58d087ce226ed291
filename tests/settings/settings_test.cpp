/*
 * Pins down the settings record: its defaults, how it is read from file text and from parsed JSON,
 * the exact text it is written as, the clean-up of server addresses, and loading and writing on
 * disk. One table of read cases feeds both readers, with the cases about raw text going to the
 * file reader alone. Expected records are mostly stated as changes to the defaults. The disk tests
 * work below a temporary folder and often compare the folder's listing as well as file contents,
 * so a stray temporary file or an unexpected copy shows.
 */
#include "settings/settings.h"
#include "support/files.h"
#include "support/result.h"
#include "support/written_over.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

using TempDir = test_support::ScopedTempDir;
using test_support::error_of;
using test_support::read_file_text;
using test_support::write_file_text;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  // Without an error code a missing folder throws, so call this only once the folder exists.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The bare system text, which is what write_settings_file reports; the sentence around it that
// users see is added by the save.
std::string os_text(int err) {
  return std::strerror(err);
}

// Starts from the defaults and applies the edit, so a record can be built inside an initialiser
// and names only the fields that differ.
template <typename Edit>
Settings edited(Edit edit) {
  Settings settings;
  edit(settings);
  return settings;
}

// Every field away from its default.
Settings all_changed() {
  // A field that a reader skips would fall back to its default and break the comparison. The three
  // shortcuts also differ from one another, so mixed-up ones show. A new field needs a value here
  // and in both texts below.
  return edited([](Settings& s) {
    s.server_url = "https://other.example/x/";
    s.fallback_local = false;
    s.notifications = false;
    s.badge = false;
    s.toggle_shortcut = "Alt+1";
    s.quick_shortcut = "Alt+2";
    s.screenshot_shortcut = "Alt+3";
    s.auto_update = false;
    s.close_to_tray = false;
  });
}

const char* const kAllChangedObject = R"({
  "server_url": "https://other.example/x/", "fallback_local": false, "notifications": false,
  "badge": false, "toggle_shortcut": "Alt+1", "quick_shortcut": "Alt+2",
  "screenshot_shortcut": "Alt+3", "auto_update": false, "close_to_tray": false })";

// The same record by position: the first value is the address, the last close_to_tray. The order
// of the fields is therefore part of what can be read, and moving one would change the meaning of
// such a file.
const char* const kAllChangedArray =
    R"(["https://other.example/x/", false, false, false, "Alt+1", "Alt+2", "Alt+3", false,
        false])";

TEST(SettingsDefaults, AreTheDocumentedValues) {
  const Settings s{};
  // A field absent from a stored record takes its default, so changing one of these values also
  // changes the behaviour for files that leave the field out.
  EXPECT_EQ(s.server_url, config::kDefaultServerUrl);
  EXPECT_TRUE(s.fallback_local);
  EXPECT_TRUE(s.notifications);
  EXPECT_TRUE(s.badge);
  EXPECT_EQ(s.toggle_shortcut, "CmdOrCtrl+Shift+E");
  EXPECT_EQ(s.quick_shortcut, "CmdOrCtrl+Shift+Space");
  EXPECT_EQ(s.screenshot_shortcut, "CmdOrCtrl+Shift+S");
  EXPECT_TRUE(s.auto_update);
  EXPECT_TRUE(s.close_to_tray);
  EXPECT_EQ(s, Settings{});
}

struct ReadCase {
  // Also becomes the test's name, so it must be unique and consist of letters, digits and
  // underscores.
  std::string name;
  std::string text;
  // None means the whole text is refused; no record is built from its good fields.
  std::optional<Settings> expected;
  // The rule concerns the raw text, so it is not checked on the already parsed argument.
  bool file_only = false;
};

// In an object, absent fields keep their defaults and unknown members are skipped whatever they
// hold. One field of the wrong type refuses everything, null included. A field given twice is
// refused even when both values agree, while unknown keys may repeat, and field names nested
// inside an unknown member do not count.
std::vector<ReadCase> read_cases() {
  const Settings defaults;
  // Around the value, the raw text may have only space, tab, line feed and carriage return.
  // Comments, other white space, a byte-order mark or anything after the value refuse it. The two
  // texts with a NUL give their length, 3 and 10, because a plain literal would stop at the NUL.
  return {
      {"object_with_every_field", kAllChangedObject, all_changed()},
      {"object_with_some_fields", R"({"badge": false, "quick_shortcut": "Alt+Q"})",
       edited([](Settings& s) {
         s.badge = false;
         s.quick_shortcut = "Alt+Q";
       })},
      {"empty_object", "{}", defaults},
      {"positional_array", kAllChangedArray, all_changed()},
      {"short_array", R"(["https://a.example/", false])", edited([](Settings& s) {
         // A short array fills the fields from the front, here two of nine, and the rest keep
         // their defaults. An array of ten is refused, as there is no tenth field.
         s.server_url = "https://a.example/";
         s.fallback_local = false;
       })},
      {"empty_array", "[]", defaults},
      {"array_of_ten", R"(["a", true, true, true, "b", "c", "d", true, true, true])", std::nullopt},
      {"array_wrong_type", R"(["a", "true"])", std::nullopt},
      {"array_with_null", "[null]", std::nullopt},
      {"array_with_nested", R"(["a", [true]])", std::nullopt},
      {"unknown_members_skipped",
       R"({"extra": {"a": [1, {"b": null}], "server_url": 5}, "list": [[[]]], "n": -1.5e300,
           "z": null, "t": "x", "f": true, "badge": false})",
       edited([](Settings& s) { s.badge = false; })},
      {"keys_are_case_sensitive", R"({"Badge": 1, "SERVER_URL": null, "badge ": "x"})", defaults},
      {"duplicate_flag_key", R"({"badge": false, "badge": false})", std::nullopt, true},
      {"duplicate_text_key", R"({"server_url": "https://a/", "x": 1, "server_url": "https://b/"})",
       std::nullopt, true},
      {"duplicate_unknown_key", R"({"x": 1, "x": [2], "badge": false})",
       edited([](Settings& s) { s.badge = false; })},
      {"duplicate_field_name_inside_unknown", R"({"x": {"badge": 1, "badge": 2}})", defaults},
      {"string_for_boolean", R"({"badge": "false"})", std::nullopt},
      {"number_for_boolean", R"({"badge": 0})", std::nullopt},
      {"null_for_boolean", R"({"close_to_tray": null})", std::nullopt},
      {"null_for_text", R"({"server_url": null})", std::nullopt},
      {"number_for_text", R"({"toggle_shortcut": 5})", std::nullopt},
      {"array_for_text", R"({"server_url": ["https://a/"]})", std::nullopt},
      {"object_for_boolean", R"({"badge": {}})", std::nullopt},
      {"wrong_type_after_good_fields", R"({"badge": false, "auto_update": "no"})", std::nullopt},
      {"null_root", "null", std::nullopt},
      {"boolean_root", "true", std::nullopt},
      {"string_root", R"("{}")", std::nullopt},
      {"number_root", "42", std::nullopt},
      {"escapes_and_non_ascii",
       R"({"server_url": "https://\u00e7.example/\"a\"\\b", "quick_shortcut": "Ş"})",
       edited([](Settings& s) {
         s.server_url = "https://\xC3\xA7.example/\"a\"\\b";
         s.quick_shortcut = "\xC5\x9E";
       })},
      {"byte_order_mark", "\xEF\xBB\xBF{}", std::nullopt, true},
      {"leading_whitespace", " \t\r\n{\"badge\": false}",
       edited([](Settings& s) { s.badge = false; }), true},
      {"trailing_whitespace", "{}\n\r\t ", defaults, true},
      {"vertical_tab_before", "\v{}", std::nullopt, true},
      {"form_feed_after", "{}\f", std::nullopt, true},
      {"no_break_space_before", "\xC2\xA0{}", std::nullopt, true},
      {"trailing_garbage", "{} x", std::nullopt, true},
      {"second_value", "{}{}", std::nullopt, true},
      {"trailing_nul", std::string("{}\0", 3), std::nullopt, true},
      {"nul_then_garbage", std::string("{}\0garbage", 10), std::nullopt, true},
      {"line_comment", "// note\n{}", std::nullopt, true},
      {"block_comment", "{\"badge\": /* c */ false}", std::nullopt, true},
      {"empty_file", "", std::nullopt, true},
      {"whitespace_only", " \n", std::nullopt, true},
      {"truncated", "{\"badge\": false", std::nullopt, true},
      {"invalid_utf8_in_field", "{\"server_url\": \"https://a/\xFF\"}", std::nullopt, true},
      {"invalid_utf8_in_unknown", "{\"x\": \"\xC3\"}", std::nullopt, true},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ReadCase> argument_cases() {
  std::vector<ReadCase> cases;
  // The temporary vector lives until the loop ends and its elements are not const, so the chosen
  // cases can be moved out.
  for (ReadCase& c : read_cases()) {
    if (!c.file_only) cases.push_back(std::move(c));
  }
  return cases;
}

class SettingsFileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsFileRead, Table) {
  EXPECT_EQ(settings_from_file_text(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileRead, testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

class SettingsArgumentRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsArgumentRead, Table) {
  // Parsing throws on broken text and keeps only one of two equal keys, which is why the file_only
  // cases are left out of this suite.
  const auto value = nlohmann::json::parse(GetParam().text);
  EXPECT_EQ(settings_from_json(value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsArgumentRead, testing::ValuesIn(argument_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SettingsJson, MembersInFieldOrder) {
  // ordered_json keeps members in insertion order. The plain json type sorts them by key, and the
  // file would then no longer list the fields in their own order.
  const nlohmann::ordered_json json = settings_to_json(all_changed());
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "server_url", "fallback_local", "notifications", "badge", "toggle_shortcut",
                      "quick_shortcut", "screenshot_shortcut", "auto_update", "close_to_tray"}));
  EXPECT_EQ(json["server_url"], "https://other.example/x/");
  EXPECT_EQ(json["badge"], false);
  EXPECT_EQ(json["screenshot_shortcut"], "Alt+3");
  // Going through text turns the ordered object into a plain one, whose members are sorted.
  // Reading it back shows that an object's member order does not matter to the reader.
  EXPECT_EQ(settings_from_json(nlohmann::json::parse(json.dump())), all_changed());
}

TEST(SettingsFileText, DefaultsExactly) {
  // Compared byte for byte: two spaces of indentation, one member on each line and no line break
  // after the closing brace.
  const std::string expected = "{\n  \"server_url\": \"" + std::string(config::kDefaultServerUrl) +
                               "\",\n"
                               "  \"fallback_local\": true,\n"
                               "  \"notifications\": true,\n"
                               "  \"badge\": true,\n"
                               "  \"toggle_shortcut\": \"CmdOrCtrl+Shift+E\",\n"
                               "  \"quick_shortcut\": \"CmdOrCtrl+Shift+Space\",\n"
                               "  \"screenshot_shortcut\": \"CmdOrCtrl+Shift+S\",\n"
                               "  \"auto_update\": true,\n"
                               "  \"close_to_tray\": true\n"
                               "}";
  EXPECT_EQ(settings_to_file_text(Settings{}), expected);
}

TEST(SettingsFileText, WrittenOverTheFileCarriesThroughMembersThatAreNoField) {
  const std::string nine = settings_to_file_text(Settings{});
  // The full text ends in "true\n}". Cut after "true", it can be continued with a comma and the
  // members expected to follow the ninth field.
  const std::string open_nine = nine.substr(0, nine.size() - 2);  // without "\n}"
  // Each case has a name, the text already in the file and the text expected after writing the
  // defaults over it. Fields take their values from the new record, so the badge of false
  // disappears. The expectation is none where the current text cannot be read as a record, since
  // its other members cannot then be carried over.
  const test_support::WrittenOverCase cases[] = {
      {"only fields: the nine as given", R"({"badge": false, "server_url": "x"})", nine},
      {"other members follow in their order",
       R"({"theme": "dark", "badge": false, "window": {"opacity": 0.9, "tags": [1, "a"]}})",
       open_nine +
           ",\n  \"theme\": \"dark\",\n  \"window\": {\n    \"opacity\": 0.9,\n    \"tags\": [\n"
           "      1,\n      \"a\"\n    ]\n  }\n}"},
      {"the array form has none", R"(["https://x.example/", false])", nine},
      {"a field of the wrong type", R"({"badge": "yes", "theme": "dark"})", std::nullopt},
      {"a field twice", R"({"badge": true, "badge": true})", std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{\"theme\": 1}", std::nullopt},
      {"no JSON", "{\"theme\": ", std::nullopt},
  };
  test_support::expect_written_over(
      cases, [&](const std::string& current) { return settings_file_text(Settings{}, current); },
      [&](const std::string& text, std::string_view name) {
        // The carried members must not disturb reading: the text still gives exactly the record
        // that was written.
        EXPECT_EQ(settings_from_file_text(text), Settings{}) << name;
      });
}

TEST(SettingsFileText, EscapesAndKeepsUtf8) {
  const Settings s = edited([](Settings& s) {
    s.server_url = "https://\xC3\xB6rnek.example/yol\"a\\b/c";
    s.fallback_local = false;
    s.toggle_shortcut = std::string("\b\f\n\r\t\x01\x1f\x7f", 8);
    s.quick_shortcut = "\xC5\x9E+\xC4\x9F+\xF0\x9F\x99\x82";
    s.close_to_tray = false;
  });
  const std::string expected =
      "{\n"
      "  \"server_url\": \"https://\xC3\xB6rnek.example/yol\\\"a\\\\b/c\",\n"
      "  \"fallback_local\": false,\n"
      "  \"notifications\": true,\n"
      "  \"badge\": true,\n"
      "  \"toggle_shortcut\": \"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\",\n"
      "  \"quick_shortcut\": \"\xC5\x9E+\xC4\x9F+\xF0\x9F\x99\x82\",\n"
      "  \"screenshot_shortcut\": \"CmdOrCtrl+Shift+S\",\n"
      "  \"auto_update\": true,\n"
      "  \"close_to_tray\": false\n"
      "}";
  const std::string text = settings_to_file_text(s);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(settings_from_file_text(text), s);
}

TEST(SettingsFileText, InvalidUtf8FromCodeBecomesReplacementCharacter) {
  // FF is not valid anywhere in UTF-8. The file reader refuses such bytes, so writing them
  // unchanged would produce a file that could not be loaded again.
  const Settings s = edited([](Settings& s) { s.toggle_shortcut = "a\xFF"; });
  const auto read = settings_from_file_text(settings_to_file_text(s));
  ASSERT_TRUE(read);
  // EF BF BD is U+FFFD. The bad byte is lost, so this is a record that does not come back equal.
  EXPECT_EQ(read->toggle_shortcut, "a\xEF\xBF\xBD");
}

struct NormaliseCase {
  std::string input;
  std::string expected;
};

class NormaliseServerUrl : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseServerUrl, Table) {
  EXPECT_EQ(normalise_server_url(GetParam().input), GetParam().expected);
}

// No name generator is given, so these tests are named by index, and inserting a case renumbers
// those after it. The escapes spell out white space as UTF-8 bytes, two or three to a character,
// so trimming has to remove whole characters rather than single bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseServerUrl,
    testing::Values(
        NormaliseCase{"  orvan.example  ", "https://orvan.example/"},
        NormaliseCase{"http://127.0.0.1:48160", "http://127.0.0.1:48160/"},
        NormaliseCase{"https://x.example/desktop", "https://x.example/desktop"},
        NormaliseCase{"https://x.example/", "https://x.example/"},
        NormaliseCase{"x.example:8080", "https://x.example:8080/"},
        NormaliseCase{"", std::string(config::kDefaultServerUrl)},
        NormaliseCase{"   ", std::string(config::kDefaultServerUrl)},
        // U+00A0, U+2003, U+3000, U+0085 and the other White_Space characters.
        NormaliseCase{"\xC2\xA0\xE2\x80\x83https://x.example\xE3\x80\x80\xC2\x85",
                      "https://x.example/"},
        NormaliseCase{"\t\n\v\f\r \xE1\x9A\x80\xE2\x80\x8A x.example "
                      "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F",
                      "https://x.example/"},
        NormaliseCase{"\xC2\x85\xE3\x80\x80", std::string(config::kDefaultServerUrl)},
        // U+200B is not White_Space: it stays.
        NormaliseCase{"https://x.example/a\xE2\x80\x8B", "https://x.example/a\xE2\x80\x8B"},
        // Inner white space is not trimmed; such a URL does not parse and stays as it is.
        NormaliseCase{"exa mple.example", "https://exa mple.example"},
        NormaliseCase{"http://", "http://"},
        // The scheme test is case-sensitive, so a second scheme gets prepended.
        NormaliseCase{"HTTPS://x.example/a", "https://HTTPS://x.example/a"},
        // The slash is appended to the text as typed, even after a query or fragment.
        NormaliseCase{"https://x.example?q=1", "https://x.example?q=1/"},
        NormaliseCase{"https://x.example#top", "https://x.example#top/"}));

class SettingsFiles : public testing::Test {
 protected:
  // A subfolder that the fixture does not create, so a test starts without even the roaming folder
  // unless it makes one.
  fs::path roaming() const { return temp_.path() / "roaming"; }
  fs::path folder() const { return roaming() / "dev.orvan.desktop"; }
  fs::path file() const { return folder() / "settings.json"; }

 private:
  TempDir temp_;
};

TEST_F(SettingsFiles, PathNeedsARoamingFolder) {
  EXPECT_EQ(settings_path(std::nullopt), std::nullopt);
  // An empty path counts as no folder. Joined with the settings folder's name it would give a
  // relative path, and the file would land in the current working directory.
  EXPECT_EQ(settings_path(fs::path()), std::nullopt);
}

TEST_F(SettingsFiles, PathCreatesTheFolderButNoFile) {
  // Asking for the path creates the missing folders, the roaming one included, so a caller can
  // write to the result straight away.
  EXPECT_EQ(settings_path(roaming()), file());
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsFiles, LoadWithoutRoamingFolderGivesDefaults) {
  EXPECT_EQ(load_settings(std::nullopt), Settings{});
  EXPECT_EQ(load_settings(fs::path()), Settings{});
}

TEST_F(SettingsFiles, LoadOnAbsentFolderGivesDefaultsAndWritesNothing) {
  EXPECT_EQ(load_settings(roaming()), Settings{});
  // Loading creates the folder as a side effect, but the defaults it returns are not written out.
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(names_in(folder()).empty());
}

TEST_F(SettingsFiles, LoadReturnsTheStoredRecordAsIs) {
  fs::create_directories(folder());
  // Cleaning up the address belongs to saving; loading hands back the stored text with its spaces.
  write_file_text(file(), R"({"server_url": "  not normalised  ", "badge": false})");
  EXPECT_EQ(load_settings(roaming()), edited([](Settings& s) {
              s.server_url = "  not normalised  ";
              s.badge = false;
            }));
}

TEST_F(SettingsFiles, LoadFallsBackToDefaultsWithoutRepair) {
  // Repeating a field makes the text unreadable as a record. The value false differs from the
  // default, so a partly applied record would show in the comparison.
  const std::string broken = R"({"badge": false, "badge": false})";
  fs::create_directories(folder());
  write_file_text(file(), broken);
  EXPECT_EQ(load_settings(roaming()), Settings{});
  EXPECT_EQ(read_file_text(file()), broken);
}

TEST_F(SettingsFiles, LoadOfUnreadableFileGivesDefaults) {
  // A folder in the file's place cannot be read as a file, and unlike missing permissions this
  // holds for root too.
  fs::create_directories(file());
  EXPECT_EQ(load_settings(roaming()), Settings{});
}

TEST_F(SettingsFiles, WriteThenLoadRoundTrips) {
  const Settings record = edited([](Settings& s) {
    // Starts with every field changed, then gives two of them text with quotes, a backslash, a
    // line break and letters outside ASCII.
    s = all_changed();
    s.server_url = "https://\xC3\xB6rnek.example/\"q\"\\";
    s.quick_shortcut = "Ctrl+\xC4\x9F\n";
  });
  // Creates the folder as well, which write_settings_file needs to find in place.
  const auto path = settings_path(roaming());
  ASSERT_TRUE(path);
  ASSERT_EQ(error_of(write_settings_file(*path, record)), std::nullopt);
  EXPECT_EQ(read_file_text(file()), settings_to_file_text(record));
  EXPECT_EQ(load_settings(roaming()), record);
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsFiles, WriteReplacesTheOldFile) {
  fs::create_directories(folder());
  // Not JSON, and longer than any text written here, so an old tail left behind by writing in
  // place would show.
  write_file_text(file(), std::string(5000, 'x'));
  ASSERT_EQ(error_of(write_settings_file(file(), all_changed())), std::nullopt);
  EXPECT_EQ(read_file_text(file()), settings_to_file_text(all_changed()));
  // What was no record is kept beside it.
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"settings.json", "settings.json.bad"}));
  EXPECT_EQ(read_file_text(folder() / "settings.json.bad"), std::string(5000, 'x'));
  // A record is simply replaced.
  ASSERT_EQ(error_of(write_settings_file(file(), Settings{})), std::nullopt);
  EXPECT_EQ(read_file_text(file()), settings_to_file_text(Settings{}));
  // The same two names as before: the second write made no new copy and left the first one alone.
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"settings.json", "settings.json.bad"}));
}

TEST_F(SettingsFiles, WriteIntoMissingFolderReportsTheSystemError) {
  // Writing does not create the folder; that is the work of settings_path, so it has to be called
  // first.
  EXPECT_EQ(error_of(write_settings_file(folder() / "settings.json", Settings{})), os_text(ENOENT));
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SettingsFiles, WriteOntoADirectoryFailsAndLeavesNoTemporaryFile) {
  fs::create_directories(file());
  write_file_text(file() / "inside", "old");
  // The folder is not replaced, and the caller gets the system's reason.
  EXPECT_EQ(error_of(write_settings_file(file(), Settings{})), os_text(EISDIR));
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"settings.json"});
  EXPECT_EQ(read_file_text(file() / "inside"), "old");
}

// Makes writes past a few bytes fail with EFBIG, which holds for root too (unlike permission
// bits); restores the limit and the signal disposition on scope exit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
    // Passing the limit normally raises SIGXFSZ, which ends the process. Ignored, it lets the
    // write fail with EFBIG instead. It is set before the limit and restored after it, so the low
    // limit is never in force with the default action.
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    // Keeps the hard limit and lowers only the soft one. A process without privileges may raise
    // the soft limit again, but not a lowered hard one.
    rlimit limit = saved_limit_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A second copy would restore the limit and the signal action once more, perhaps in the middle
  // of another limit's use.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    ::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_limit_{};
  sighandler_t saved_handler_{};
};

TEST_F(SettingsFiles, FailedWriteKeepsTheOldFile) {
  fs::create_directories(folder());
  const std::string old_text = settings_to_file_text(all_changed());
  write_file_text(file(), old_text);
  // Declared outside the block so that it outlives the limit, which applies to the whole process
  // and would also hit files the test runner writes.
  std::optional<std::string> error;
  {
    // Sixteen bytes are far fewer than the text of a record, so the write starts but cannot
    // finish.
    FileSizeLimit limit(16);
    error = error_of(write_settings_file(file(), Settings{}));
  }
  EXPECT_EQ(error, os_text(EFBIG));
  EXPECT_EQ(read_file_text(file()), old_text);
  // Neither a half-written temporary file nor a .bad copy is left: the old text was a readable
  // record and needed no keeping aside.
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"settings.json"});
}

}  // namespace
}  // namespace orvan
