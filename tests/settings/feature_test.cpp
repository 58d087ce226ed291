#include "settings/feature.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/recording_platform.h"
#include "support/result.h"

namespace orvan::settings {
namespace {

using nlohmann::json;
using test_support::error_of;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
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
    json object = {{"other", 1}};
    if (c.value_json) object["v"] = json::parse(*c.value_json);
    const host::Args args(object);
    const std::string trace(c.value_json.value_or("absent"));
    try {
      EXPECT_EQ(settings_argument(args, "v"), c.accepted) << trace;
    } catch (const host::ArgumentError& error) {
      EXPECT_EQ(c.accepted, std::nullopt) << trace << ": " << error.what();
    }
  }
}

class SettingsSave : public testing::Test {
 protected:
  SettingsSave() {
    platform.set_roaming_dir(temp.path());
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

  platform.set_roaming_dir(std::nullopt);
  EXPECT_EQ(error_of(save(store, platform, log, typed)), "ayar dizini bulunamadı");
  EXPECT_THAT(told, IsEmpty());
}

}  // namespace
}  // namespace orvan::settings
