/*
 * Runs the tray icon of a started app against a recording platform double, with no real desktop. A
 * test sends a tray event, a menu id or a page command and then compares the recorded platform
 * calls, the log lines and the tray's own fields with exact values. Recorded calls pile up until
 * clear_calls(), so tests clear them just before the step they measure. Rows of a case table share
 * one app, so what one row does to a window, the badge or a notice is still there for the next.
 */
#include "desktop/tray.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/started_app.h"

namespace orvan {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;
using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::write_file_text;
using testing::ElementsAre;
using testing::IsEmpty;

class TrayTest : public test_support::StartedApp {
 protected:
  // Calls come from the service's page in the main window, as the page bridge makes them.
  std::shared_ptr<test_support::RecordingReply> call(std::string cmd, std::string args = "{}") {
    // The base class must be named: the two-argument call() here hides the inherited one, so an
    // unqualified call with four arguments would not compile.
    return StartedApp::call(std::move(cmd), std::move(args), "main", "https://orvan.example/");
  }
  // An empty count sends "{}", with no count key at all, while 3 sends {"count": 3}. A wrong reply
  // is an EXPECT failure, so a table loop still goes on to its next row.
  void set_badge(std::optional<std::int64_t> count) {
    auto reply = call("set_badge", count ? R"({"count": )" + std::to_string(*count) + "}" : "{}");
    EXPECT_EQ(reply->resolved(), "null");
  }
};

TEST_F(TrayTest, IsBuiltWithItsIdTooltipIconAndTenEntries) {
  start();
  auto* tray = platform.tray();
  // Fatal on purpose, since the lines below dereference the pointer.
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->options.id, "orvan-tray");
  EXPECT_EQ(tray->tooltip, "Orvan — ajan filosu");
  // 1024 is 16 × 16 × 4: four values for each pixel of an image with the side length checked on
  // the next line.
  EXPECT_EQ(tray->icon.size(), 1024u);
  EXPECT_EQ(tray->options.icon_size, 16);
  // Reduced to id and label pairs so that one matcher checks the texts, their order and the number
  // of entries together.
  std::vector<std::pair<std::string, std::string>> menu;
  for (const auto& entry : tray->options.menu) menu.emplace_back(entry.id, entry.label);
  EXPECT_THAT(
      menu, ElementsAre(
                std::pair<std::string, std::string>{"show", "Orvan'yi Göster"},
                std::pair<std::string, std::string>{"quick", "Hızlı Sor"},
                std::pair<std::string, std::string>{"screenshot", "Ekran Görüntüsünü Sohbete Ekle"},
                std::pair<std::string, std::string>{"studio", "Studio'yu Aç"},
                std::pair<std::string, std::string>{"", ""},
                std::pair<std::string, std::string>{"reload", "Yenile"},
                std::pair<std::string, std::string>{"settings", "Ayarlar…"},
                std::pair<std::string, std::string>{"update", "Güncellemeleri Denetle…"},
                std::pair<std::string, std::string>{"", ""},
                std::pair<std::string, std::string>{"quit", "Çıkış"}));
}

TEST_F(TrayTest, AFailedTrayEndsTheStart) {
  // The failure has to be in place before setup(), which builds the tray. The test calls setup()
  // itself instead of start() to get at the error it returns.
  platform.fail_tray_with("no tray");
  EXPECT_EQ(test_support::error_of(app.setup()), "no tray");
}

TEST_F(TrayTest, OnlyALeftButtonReleaseTogglesTheMainWindow) {
  start();
  struct Case {
    TrayEvent event;
    bool toggles;
  };
  const Case cases[] = {
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{TrayEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{TrayEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
  };
  for (const auto& c : cases) {
    // What a click does depends on the window's state, and the first row brings the window
    // forward. Hiding it again gives every row the same start, and the calls of the row before are
    // dropped with it.
    platform.window("main")->visible = false;
    platform.clear_calls();
    platform.tray()->on_event(c.event);
    if (c.toggles) {
      EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
    } else {
      EXPECT_THAT(platform.calls(), IsEmpty());
    }
  }
  // In front: the click hides it.
  platform.window("main")->visible = true;
  // Focus is set along with visibility. The same left release that brought the hidden window
  // forward in the first row now has to hide it.
  platform.window("main")->focused = true;
  platform.clear_calls();
  platform.tray()->on_event({TrayEventKind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_THAT(platform.calls(), ElementsAre("hide main"));
}

TEST_F(TrayTest, APanelComingAndGoingIsLoggedAndToldToTheSettingsPage) {
  start();
  // Asks as the settings window with its own local page. The fixture's call() speaks for the
  // service page, which is refused this command, as the last line of the test checks.
  auto shown = [this] {
    return StartedApp::call("tray_shown", "{}", "settings", "orvan-app://app/settings.html");
  };
  EXPECT_EQ(shown()->resolved(), "true");
  platform.clear_calls();
  // The event carries no new state, only its kind. The flag therefore has to change before the
  // event is sent, or the handler would still find the old value.
  platform.tray()->shown = false;
  platform.tray()->on_event({TrayEventKind::PanelChanged});
  EXPECT_EQ(shown()->resolved(), "false");
  platform.tray()->shown = true;
  platform.tray()->on_event({TrayEventKind::PanelChanged});
  EXPECT_EQ(shown()->resolved(), "true");
  // One line for each of the two changes; the three questions from the settings page add none.
  EXPECT_THAT(log(), ElementsAre("tepsi: simgeyi gösteren panel yok", "tepsi: simge panelde"));
  // Nothing else: no window is touched.
  EXPECT_THAT(platform.calls(), IsEmpty());
  // A service page has no business with the desktop's panels.
  EXPECT_TRUE(call("tray_shown")->rejected().has_value());
}

TEST_F(TrayTest, MenuItemsActOnTheMainWindowAndTheProcess) {
  // The address has a path of its own, so the studio row shows that /studio replaces /desktop
  // instead of being added behind it.
  start(R"({"server_url": "https://orvan.example/desktop"})");
  struct Case {
    std::string id;
    std::vector<std::string> calls;
  };
  // The order of the rows matters, as they build on each other. The second settings row finds the
  // window that the first one created, and the three quick rows take the palette through created,
  // hidden and shown.
  const std::vector<Case> cases = {
      {"show", {"bring_forward main restore"}},
      {"studio",
       {"eval main window.location.assign(\"https://orvan.example/studio\")",
        "bring_forward main"}},
      {"reload", {"eval main window.location.reload()"}},
      // Built right away: the menu's handler already runs on the UI thread.
      {"settings", {"create settings"}},
      {"settings", {"bring_forward settings"}},
      // The palette: created, then hidden while visible, then shown and focused again.
      {"quick", {"create quick"}},
      {"quick", {"hide quick"}},
      {"quick", {"bring_forward quick", "eval quick window.__quickFocus && window.__quickFocus()"}},
      // The screenshot flow runs on a thread of its own and leaves the window alone when the
      // capture is cancelled (the platform double's answer).
      {"screenshot", {}},
      // An unknown item does nothing. ("update" starts a network check; the update flow's
      // tests and e2e.updates cover it.)
      {"no-such-item", {}},
  };
  for (const auto& c : cases) {
    platform.clear_calls();
    platform.tray()->on_menu(c.id);
    // Compares the whole sequence, so an extra call fails as well as a missing one. With an empty
    // list the row demands that nothing was recorded. The id is printed because several rows share
    // theirs only with a neighbour.
    EXPECT_EQ(platform.calls(), c.calls) << c.id;
  }
  // Checked before "quit" is sent, so the single exit code 0 below can come from that item alone.
  EXPECT_THAT(platform.exit_codes(), IsEmpty());
  platform.tray()->on_menu("quit");
  EXPECT_THAT(platform.exit_codes(), ElementsAre(0));
}

TEST_F(TrayTest, BadgeShowsPositiveCountsAndClearsOtherwise) {
  start();
  struct Case {
    std::optional<std::int64_t> count;
    std::string log;
    std::string tooltip;
    std::optional<std::string> title;
  };
  // The clearing rows follow rows with a count on purpose: 0 comes after 3 and -4 after 12, so the
  // old number must really be taken off the tooltip and the title. Zero, negative and absent
  // counts all end as None.
  const Case cases[] = {
      {3, "rozet: Some(3)", "Orvan — 3 bekleyen", "3"},
      {0, "rozet: None", "Orvan — ajan filosu", std::nullopt},
      {12, "rozet: Some(12)", "Orvan — 12 bekleyen", "12"},
      {-4, "rozet: None", "Orvan — ajan filosu", std::nullopt},
      {std::nullopt, "rozet: None", "Orvan — ajan filosu", std::nullopt},
  };
  std::vector<std::string> expected_log;
  for (const auto& c : cases) {
    set_badge(c.count);
    expected_log.push_back(c.log);
    EXPECT_EQ(platform.tray()->tooltip, c.tooltip);
    EXPECT_EQ(platform.tray()->title, c.title);
  }
  // Five commands give five lines. The last two both clear the badge, and the second is logged
  // although nothing changed.
  EXPECT_EQ(log(), expected_log);
}

TEST_F(TrayTest, BadgeOffChangesNothingAndLogsNothing) {
  start(R"({"badge": false})");
  // The command itself still succeeds: set_badge() expects the same "null" reply as with the badge
  // on.
  set_badge(5);
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_EQ(platform.tray()->tooltip, "Orvan — ajan filosu");
}

TEST_F(TrayTest, BadgeCommandTakesAnOptionalInteger) {
  start();
  EXPECT_EQ(call("set_badge", R"({"count": 2})")->resolved(), "null");
  EXPECT_EQ(platform.tray()->tooltip, "Orvan — 2 bekleyen");
  EXPECT_EQ(call("set_badge", "{}")->resolved(), "null");
  EXPECT_EQ(platform.tray()->tooltip, "Orvan — ajan filosu");
  // A number with a fraction is rejected, neither rounded nor taken as absent. It also leaves no
  // log line, so the list below has two entries for three commands.
  EXPECT_TRUE(call("set_badge", R"({"count": 2.5})")->rejected().has_value());
  EXPECT_THAT(log(), ElementsAre("rozet: Some(2)", "rozet: None"));
}

TEST_F(TrayTest, NotificationCommandsReachTheDesktop) {
  start();
  EXPECT_EQ(call("notification.is_permission_granted")->resolved(), "true");
  EXPECT_EQ(call("notification.request_permission")->resolved(), "\"granted\"");
  // Switched while the app runs: both commands must ask the platform each time and not keep the
  // earlier answer. The request's reply is a JSON string, hence the quotes inside the expected
  // text.
  platform.set_notifications_permitted(false);
  EXPECT_EQ(call("notification.is_permission_granted")->resolved(), "false");
  EXPECT_EQ(call("notification.request_permission")->resolved(), "\"denied\"");

  platform.clear_calls();
  EXPECT_EQ(
      call("notification.notify", R"({"title": "Orvan · demo", "body": "bitti"})")->resolved(),
      "null");
  // The request names no project and no session, and the notice is clickable all the same.
  EXPECT_THAT(platform.calls(), ElementsAre("notice 1 Orvan · demo | bitti | clickable"));
  platform.refuse_notices(true);
  EXPECT_EQ(call("notification.notify", R"({"title": "t", "body": "b"})")->rejected(),
            "bildirim gösterilemedi");
  EXPECT_TRUE(call("notification.notify", R"({"title": "t"})")->rejected().has_value());
  EXPECT_TRUE(
      call("notification.notify", R"({"title": "t", "body": "b", "session": 4})")->rejected());
}

TEST_F(TrayTest, AClickOnANotificationBringsTheMainWindowOnWhatItIsAbout) {
  start();
  struct Case {
    const char* args;
    std::vector<std::string> calls;  // after the click
  };
  // From no target to the most exact one. A project alone opens the studio page; with a session as
  // well, the session wins. Its id is percent-encoded for the address, so "s 42" becomes s%2042.
  const Case cases[] = {
      {R"({"title": "Orvan", "body": "b"})", {"bring_forward main restore"}},
      {R"({"title": "Orvan · site", "body": "b", "project": "site"})",
       {"bring_forward main restore",
        R"(eval main window.location.assign("https://orvan.example/studio"))",
        "bring_forward main"}},
      {R"({"title": "Orvan · site", "body": "b", "project": "site", "session": "s 42"})",
       {"bring_forward main restore",
        R"(eval main window.location.assign("https://orvan.example/#session=s%2042"))",
        "bring_forward main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    platform.clear_calls();
    ASSERT_TRUE(call("notification.notify", c.args)->resolved());
    // Notices are kept in a map ordered by id, so the last entry is the one just sent, even if
    // those of earlier rows are still there.
    const std::uint32_t id = platform.notices().rbegin()->first;
    platform.clear_calls();
    // A button that is not the click, and another program's notice, do nothing.
    ASSERT_TRUE(platform.simulate_notice_action(id, "other"));
    ASSERT_TRUE(platform.simulate_notice_action(id + 100, "default"));
    EXPECT_THAT(platform.calls(), IsEmpty());
    // "default" stands for a click on the notice itself. The "other" action before it must not
    // have used the notice up, or this click would do nothing.
    ASSERT_TRUE(platform.simulate_notice_action(id, "default"));
    EXPECT_EQ(platform.calls(), c.calls);
  }
}

}  // namespace
}  // namespace orvan
