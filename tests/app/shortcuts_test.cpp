// Global shortcuts in the assembled shell: registered at start, again after every saved
// settings change, and a press that reaches the main window.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"
#include "support/started_app.h"

namespace orvan {
namespace {

using platform::KeyCombination;
using platform::KeyState;
using testing::ElementsAre;
using testing::IsEmpty;

// Fixture for settings changes made through the app's own call path: set_settings() goes through
// call(), so a test sees the same reply, grabs and log lines that a request from a page would
// cause.
class AppShortcuts : public test_support::StartedApp {
 protected:
  // Wraps the whole Settings object, not just the changed fields, under the "settings" key. A
  // field the test leaves alone is therefore sent with its default value and registered again from
  // that.
  std::shared_ptr<test_support::RecordingReply> set_settings(const Settings& settings) {
    return call("set_settings", nlohmann::json{{"settings", settings_to_json(settings)}}.dump());
  }
};

TEST_F(AppShortcuts, StartRegistersTheStoredShortcuts) {
  start(R"({"toggle_shortcut": "Alt+F9", "quick_shortcut": "", "screenshot_shortcut": "x"})");
  // Three stored values, one grab: the empty string and the unreadable "x" both grab nothing, and
  // "x" does not keep the valid Alt+F9 from being registered.
  EXPECT_THAT(platform.grabbed(), ElementsAre(KeyCombination{platform::kAlt, "F9"}));
  const auto all = test_support::log_messages(local());
  EXPECT_THAT(all, testing::Contains("kısayol kayıtlı: Alt+F9"));
  EXPECT_THAT(all, testing::Contains(testing::StartsWith("kısayol ÇÖZÜMLENEMEDİ x: ")));
}

TEST_F(AppShortcuts, SavedSettingsReRegisterAfterTheSave) {
  start();
  Settings changed;
  changed.toggle_shortcut = "Super+F2";
  changed.quick_shortcut = " ";

  auto reply = set_settings(changed);
  ASSERT_TRUE(reply->resolved().has_value()) << reply->rejected().value_or("");

  // The old grabs go first, then one grab follows per usable setting. The blank quick shortcut
  // adds none, and the untouched screenshot default CmdOrCtrl+Shift+S is grabbed here as
  // Ctrl+Shift+S.
  EXPECT_THAT(platform.calls(), ElementsAre("ungrab all", "grab Super+F2", "grab Ctrl+Shift+S"));
  EXPECT_THAT(log(),
              ElementsAre("ayarlar kaydedildi: https://orvan.example/desktop",
                          "kısayol kayıtlı: Super+F2", "kısayol kayıtlı: CmdOrCtrl+Shift+S"));

  // The new combination acts; the old one no longer names any setting.
  platform.add_window("main", /*visible=*/true, /*focused=*/true);
  // Drops the calls recorded so far, so the lists below hold just what the presses cause.
  platform.clear_calls();
  ASSERT_TRUE(
      platform.simulate_shortcut({platform::kControl | platform::kShift, "E"}, KeyState::Pressed));
  EXPECT_THAT(platform.calls(), IsEmpty());
  ASSERT_TRUE(platform.simulate_shortcut({platform::kSuper, "F2"}, KeyState::Pressed));
  // The main window was added visible and focused, and in that state the toggle hides it.
  EXPECT_THAT(platform.calls(), ElementsAre("hide main"));
}

TEST_F(AppShortcuts, AFailedSaveLeavesTheRegistrationsAlone) {
  start();
  platform.set_roaming_dir(std::nullopt);  // no folder for the file
  Settings changed;
  changed.toggle_shortcut = "Super+F2";

  auto reply = set_settings(changed);

  EXPECT_EQ(reply->rejected(), "ayar dizini bulunamadı");
  EXPECT_THAT(platform.calls(), IsEmpty());
  // The failure's line, and no registration.
  EXPECT_THAT(log(), ElementsAre("ayarlar kaydedilemedi: ayar dizini bulunamadı"));
}

}  // namespace
}  // namespace orvan
