/*
 * Exercises the two calls through which settings enter the program: reading a record from a call's
 * arguments and saving one. The save tests work in a temporary roaming folder and look at the
 * returned result, the store, the addresses its subscriber heard, the files and the log. A
 * successful save moves store, subscriber and file to the same cleaned-up record, while a failed
 * one leaves the store at its defaults and the subscriber silent. Further tests start from a file
 * already on disk: text that is no readable record has to survive under a side name before the new
 * record takes its place.
 */
#include "settings/feature.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>

#include "support/files.h"
#include "support/recording_platform.h"
#include "support/result.h"

namespace orvan::settings {
namespace {

using nlohmann::json;
using test_support::error_of;
using test_support::kept_name;
using test_support::log_messages;
using test_support::read_file_text;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::take_every_kept_name;
using test_support::write_file_text;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(SettingsArgument, ReadsARecordOrRefusesTheCall) {
  Settings only_url;
  only_url.server_url = "  orvan.example  ";  // taken as given; saving cleans it up
  Settings no_tray;
  no_tray.close_to_tray = false;
  const struct {
    std::optional<std::string_view> value_json;  // none: the key is absent
    std::optional<Settings> accepted;            // none: refused
  } cases[] = {
      {"{}", Settings{}},
      {R"({"server_url": "  orvan.example  "})", only_url},
      {R"({"close_to_tray": false, "unknown": 1})", no_tray},
      {std::nullopt, std::nullopt},
      {"null", std::nullopt},
      {R"("https://orvan.example/")", std::nullopt},
      {R"({"badge": "yes"})", std::nullopt},
      {R"({"server_url": null})", std::nullopt},
  };
  for (const auto& c : cases) {
    // The second key keeps the object from being empty, so the absent case is refused for lack of
    // "v" alone.
    json object = {{"other", 1}};
    if (c.value_json) object["v"] = json::parse(*c.value_json);
    const host::Args args(object);
    const std::string trace(c.value_json.value_or("absent"));
    try {
      // Refusal comes as an exception, so reaching the comparison means a record was read. If a
      // case that should be refused gets this far, its empty expectation makes it fail here.
      EXPECT_EQ(settings_argument(args, "v"), c.accepted) << trace;
    } catch (const host::ArgumentError& error) {
      // Right only for the cases with no accepted record; for the others this fails and shows the
      // reason given.
      EXPECT_EQ(c.accepted, std::nullopt) << trace << ": " << error.what();
    }
  }
}

// The roaming folder and the log share one temporary directory. It is declared first, so its path
// is ready for the log and it is destroyed after the members that use it.
class SettingsSave : public testing::Test {
 protected:
  SettingsSave() {
    platform.set_roaming_dir(temp.path());
    // The tests expect `told` to stay empty until a save succeeds, so subscribing must not deliver
    // the current record by itself.
    store.subscribe([this](const Settings& s) { told.push_back(s.server_url); });
  }

  ScopedTempDir temp;
  RecordingPlatform platform;
  Log log{temp.path()};
  Store store{Settings{}};
  std::vector<std::string> told;
};

TEST_F(SettingsSave, TellsSubscribersTheSavedRecord) {
  Settings typed;
  typed.server_url = "orvan.example";
  auto saved = save(store, platform, log, typed);
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The typed address had neither scheme nor final slash. The store and the subscriber must get
  // this completed form, not the text as typed.
  EXPECT_EQ(saved->server_url, "https://orvan.example/");
  EXPECT_EQ(store.get(), *saved);
  EXPECT_THAT(told, ElementsAre("https://orvan.example/"));
}

TEST_F(SettingsSave, AFailedSaveChangesNothingAndTellsNoOne) {
  // The settings file's place is taken by a folder: the rename fails.
  std::filesystem::create_directories(temp.path() / "dev.orvan.desktop" / "settings.json" / "x");
  Settings typed;
  typed.server_url = "https://other.example/";
  EXPECT_TRUE(error_of(save(store, platform, log, typed)).has_value());
  EXPECT_EQ(store.get(), Settings{});
  EXPECT_THAT(told, IsEmpty());

  // With no roaming folder there is no path to write to, so the save fails before any file is
  // touched and the message carries no system reason.
  platform.set_roaming_dir(std::nullopt);
  EXPECT_EQ(error_of(save(store, platform, log, typed)), "ayar dizini bulunamadı");
  EXPECT_THAT(told, IsEmpty());
}

// A file the shell could not read started it with the defaults; saving must not be the end of
// the user's own text.
class SettingsSaveOverUnreadable : public SettingsSave {
 protected:
  std::filesystem::path file() const { return temp.path() / "dev.orvan.desktop" / "settings.json"; }
  std::filesystem::path bad() const { return file().string() + ".bad"; }
  // The address already has its scheme and slash, so saving leaves it alone and a loaded record
  // can be compared with this one directly.
  Settings typed() const {
    Settings s;
    s.server_url = "https://saved.example/";
    return s;
  }
};

constexpr std::string_view kKeptLine = "ayar dosyası okunamadı, settings.json.bad olarak saklandı";

TEST_F(SettingsSaveOverUnreadable, KeepsTheBytesAsideUnderAFreshNameEachTimeThenSaves) {
  // The entry with an explicit length is a 15-character object plus a NUL; built from a plain
  // literal, the string would end before the NUL.
  const std::string unreadable[] = {
      "{\"server_url\": \"https://mine.example/\xFF\"}",  // invalid UTF-8
      "{\"server_url\": \"https://mine.example/\"",       // cut short
      "{\"badge\": \"yes\"}",                             // a field of the wrong type
      "\xEF\xBB\xBF{}",                                   // byte-order mark
      std::string("{\"badge\": true}\0", 16),
      "",
  };
  // The index also picks the side name: round i must fill name i and leave name i + 1 free.
  for (int i = 0; i < static_cast<int>(std::size(unreadable)); ++i) {
    const auto& content = unreadable[i];
    write_file_text(file(), content);
    ASSERT_TRUE(save(store, platform, log, typed()).ok()) << content;
    EXPECT_EQ(read_file_text(kept_name(file(), i)), content) << "kept byte for byte";
    // Saves a second time, now over the readable file just written. Both saves write the same
    // record, so it does not matter which side of the comparison runs first.
    EXPECT_EQ(load_settings(temp.path()), *save(store, platform, log, typed())) << content;
    EXPECT_FALSE(std::filesystem::exists(kept_name(file(), i + 1)))
        << "a readable file is not kept again";
  }
  for (int i = 0; i < static_cast<int>(std::size(unreadable)); ++i) {
    EXPECT_EQ(read_file_text(kept_name(file(), i)), unreadable[i]) << "earlier copies stay";
  }
  const auto logged = log_messages(temp.path());
  // Six files were set aside, yet the line without a number appears once: later copies are logged
  // under the numbered names they really got.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), kKeptLine), 1);
  EXPECT_EQ(std::count(logged.begin(), logged.end(),
                       "ayar dosyası okunamadı, settings.json.bad.5 olarak saklandı"),
            1);
}

TEST_F(SettingsSaveOverUnreadable, AReadableFileIsSimplyReplaced) {
  Settings mine;
  mine.server_url = "https://mine.example/";
  write_file_text(file(), settings_to_file_text(mine));
  ASSERT_TRUE(save(store, platform, log, typed()).ok());
  EXPECT_EQ(load_settings(temp.path()), typed());
  EXPECT_FALSE(std::filesystem::exists(bad()));
  const auto logged = log_messages(temp.path());
  EXPECT_EQ(std::count(logged.begin(), logged.end(), kKeptLine), 0);
}

TEST_F(SettingsSaveOverUnreadable, WhenTheBytesCannotBeKeptNothingIsReplaced) {
  // The byte FF cannot occur in UTF-8, so this file has to be kept aside before it may be
  // replaced.
  const std::string content = "{\"server_url\": \"\xFF\"}";
  write_file_text(file(), content);
  // Every name a copy could take is taken by an earlier one.
  take_every_kept_name(file());
  const auto failed = error_of(save(store, platform, log, typed()));
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, "okunamayan ayar dosyası saklanamadı (File exists)");
  EXPECT_EQ(read_file_text(file()), content);
  // The occupied names hold "earlier"; finding it intact shows that no older copy was overwritten
  // to make room.
  EXPECT_EQ(read_file_text(kept_name(file(), 0)), "earlier");
  EXPECT_EQ(store.get(), Settings{});
  EXPECT_THAT(told, IsEmpty());
  EXPECT_THAT(
      log_messages(temp.path()),
      ElementsAre("ayarlar kaydedilemedi: okunamayan ayar dosyası saklanamadı (File exists)"));
}

TEST_F(SettingsSaveOverUnreadable, MembersOfOtherBuildsStayThroughASave) {
  // badge is a field and theme is not. The new record has badge at its default, true, so the false
  // here must disappear while theme is carried over.
  write_file_text(file(), R"({"badge": false, "theme": "dark"})");
  ASSERT_TRUE(save(store, platform, log, typed()).ok());
  EXPECT_EQ(json::parse(read_file_text(file()))["theme"], "dark");
  EXPECT_EQ(load_settings(temp.path()), typed());
  EXPECT_FALSE(std::filesystem::exists(bad()));
}

// Without read permission the bytes cannot be copied; the file keeps them under the new name.
TEST_F(SettingsSaveOverUnreadable, AFileWithoutReadPermissionIsKeptToo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  write_file_text(file(), "{}");
  std::filesystem::permissions(file(), std::filesystem::perms::none);
  ASSERT_TRUE(save(store, platform, log, typed()).ok());
  // The kept file is the old one renamed, so it still has no permissions; reading must be granted
  // before its bytes can be compared.
  std::filesystem::permissions(bad(), std::filesystem::perms::owner_read);
  EXPECT_EQ(read_file_text(bad()), "{}");
  // Also shows that the new file did not take over the old one's missing permissions.
  EXPECT_EQ(load_settings(temp.path()), typed());
}

}  // namespace
}  // namespace orvan::settings
