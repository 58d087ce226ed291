/*
 * Tests how window placements become records and how the saved record is put back at the next
 * start. The Tracker tests pass in placements and times by hand and compare the whole record after
 * a step, so they need neither a window nor a real clock. The WindowStateTest ones install the
 * service on a RecordingPlatform with a temporary folder, then look at the recorded calls for the
 * restore and at the file and the log for the save. Destroying the service stands for the exit of
 * the program, so the inner blocks matter: the file is read back after they close.
 */
#include "window_state/window_state.h"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"
#include "window_state/feature.h"

namespace orvan::window_state {
namespace {

using platform::WindowPlacement;
using test_support::log_messages;
using test_support::read_file_text;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::write_file_text;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;

// A normal visible window; the flags not set here keep the defaults of WindowPlacement.
WindowPlacement shown_at(int x, int y, int width = 1200, int height = 820) {
  WindowPlacement p;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.visible = true;
  return p;
}

// The size is that of the maximised window, 1920x1050, which must never reach a record: width and
// height there stay those of the normal window.
WindowPlacement maximized_at(int x, int y) {
  WindowPlacement p = shown_at(x, y, 1920, 1050);
  p.maximized = true;
  return p;
}

// --- Keeping the records current ------------------------------------------------------------

const Tracker::TimePoint kStart{};

TEST(Tracker, StartsARecordFromTheWindowAsItIs) {
  Tracker tracker;
  tracker.changed("main", shown_at(360, 145), kStart);
  // With no earlier place to remember, the first report fills both x, y and prev_x, prev_y with
  // 360,145.
  EXPECT_EQ(*tracker.find("main"),
            (WindowRecord{1200, 820, 360, 145, 360, 145, false, true, true, false}));
}

// What a Wayland compositor reports: a size and a state, never a place.
WindowPlacement unplaced(int width, int height, bool maximized = false) {
  WindowPlacement p = shown_at(0, 0, width, height);
  // The zeros above are no place, and this flag is what tells the tracker not to take them for
  // one.
  p.positioned = false;
  p.maximized = maximized;
  return p;
}

TEST(Tracker, WhereTheDesktopTellsNoPlaceKeepsSizeAndStateAndInventsNoPlace) {
  Tracker fresh;
  fresh.changed("main", unplaced(1000, 700), kStart);
  EXPECT_EQ(*fresh.find("main"), (WindowRecord{1000, 700, 0, 0, 0, 0, false, true, true, false}));

  // A place kept from an X11 session stays for the next one.
  Tracker tracker(Records{{"main", WindowRecord{1200, 820, 360, 145, 300, 100}}});
  tracker.changed("main", unplaced(900, 600), kStart);
  EXPECT_EQ(*tracker.find("main"),
            (WindowRecord{900, 600, 360, 145, 300, 100, false, true, true, false}));
  // Only the maximized flag changes: the size stays 900x600 and both places stay as loaded.
  tracker.changed("main", unplaced(1920, 1050, /*maximized=*/true), kStart);
  EXPECT_EQ(*tracker.find("main"),
            (WindowRecord{900, 600, 360, 145, 300, 100, true, true, true, false}));
}

// A page's full screen (the HTML fullscreen API) is not the window's: the record keeps the
// window's normal size, place and state through it; the user's full screen (F11) is kept.
TEST(Tracker, APagesFullScreenLeavesTheRecordAsItWas) {
  // The two full-screen placements differ in page_fullscreen alone, so the different outcomes
  // below rest on that flag.
  WindowPlacement page_full = shown_at(0, 0, 1920, 1080);
  page_full.fullscreen = true;
  page_full.page_fullscreen = true;
  WindowPlacement user_full = page_full;
  user_full.page_fullscreen = false;
  const WindowRecord normal{1000, 700, 200, 150, 100, 100, false, true, true, false};
  Tracker tracker;
  tracker.changed("main", shown_at(100, 100, 1000, 700), kStart);
  // A second place makes x, y and prev_x, prev_y differ, so a full screen at 0,0 taken by mistake
  // would show in either pair.
  tracker.changed("main", shown_at(200, 150, 1000, 700), kStart);
  ASSERT_EQ(*tracker.find("main"), normal);
  tracker.changed("main", page_full, kStart);
  EXPECT_EQ(*tracker.find("main"), normal) << "while the page holds the screen";
  // The program can exit while a page holds the screen, so capture has to keep the same rule as
  // changed.
  tracker.capture("main", page_full);
  EXPECT_EQ(*tracker.find("main"), normal) << "at exit";
  // The window is back where the record already has it, so this counts as no move and prev stays
  // 100,100.
  tracker.changed("main", shown_at(200, 150, 1000, 700), kStart);
  EXPECT_EQ(*tracker.find("main"), normal) << "back from it";
  tracker.changed("main", user_full, kStart);
  EXPECT_EQ(*tracker.find("main"),
            (WindowRecord{1000, 700, 0, 0, 200, 150, false, true, true, true}))
      << "the user's full screen is the window's state; its normal place goes to prev";
}

// The steps run on one tracker and each expected record builds on the one before, so they cannot
// be reordered. A change of place pushes the old one to prev, except between two maximised places:
// going from 0,30 to -1280,0 leaves 200,150 in prev. The size is taken only from a normal window
// with no zero side.
TEST(Tracker, FollowsMovesResizesAndStates) {
  struct Step {
    std::string_view name;
    WindowPlacement now;
    WindowRecord after;
  };
  // Windows parks minimised windows near -32000,-32000 with a tiny size; taking either would lose
  // the real place.
  WindowPlacement minimized = shown_at(-32000, -32000, 160, 28);
  minimized.minimized = true;
  // From a hidden window only the visible flag is taken; its 0,0 and 1x1 are ignored.
  WindowPlacement hidden = shown_at(0, 0, 1, 1);
  hidden.visible = false;
  WindowPlacement fullscreen = shown_at(0, 0, 1920, 1080);
  fullscreen.fullscreen = true;
  const Step steps[] = {
      {"created", shown_at(100, 100), {1200, 820, 100, 100, 100, 100, false, true, true, false}},
      {"moved", shown_at(200, 150), {1200, 820, 200, 150, 100, 100, false, true, true, false}},
      {"resized",
       shown_at(200, 150, 1000, 700),
       {1000, 700, 200, 150, 100, 100, false, true, true, false}},
      {"zero size ignored",
       shown_at(200, 150, 0, 700),
       {1000, 700, 200, 150, 100, 100, false, true, true, false}},
      {"minimised: nothing taken",
       minimized,
       {1000, 700, 200, 150, 100, 100, false, true, true, false}},
      {"maximised: old place to prev",
       maximized_at(0, 30),
       {1000, 700, 0, 30, 200, 150, true, true, true, false}},
      {"moved while maximised: prev keeps the normal place",
       maximized_at(-1280, 0),
       {1000, 700, -1280, 0, 200, 150, true, true, true, false}},
      {"un-maximised",
       shown_at(200, 150, 1000, 700),
       {1000, 700, 200, 150, -1280, 0, false, true, true, false}},
      {"hidden: place and state kept",
       hidden,
       {1000, 700, 200, 150, -1280, 0, false, false, true, false}},
      {"shown again",
       shown_at(200, 150, 1000, 700),
       {1000, 700, 200, 150, -1280, 0, false, true, true, false}},
      {"full screen", fullscreen, {1000, 700, 0, 0, 200, 150, false, true, true, true}},
  };
  Tracker tracker;
  for (const auto& step : steps) {
    tracker.changed("main", step.now, kStart);
    EXPECT_EQ(*tracker.find("main"), step.after) << step.name;
  }
}

TEST(Tracker, KeepsWhatTheDesktopReportsWithinTheFilesRange) {
  Tracker tracker;
  // Each value is brought to the nearest limit: -40000 becomes -32767, while 50000 and 70000
  // become 32767. The next report moves this already limited place to prev.
  tracker.changed("main", shown_at(-40000, 50000, 70000, 2), kStart);
  tracker.changed("main", shown_at(40000, -50000, 70000, 2), kStart);
  EXPECT_EQ(*tracker.find("main"),
            (WindowRecord{32767, 2, 32767, -32767, -32767, 32767, false, true, true, false}));
  // The parser refuses numbers out of range, so a record kept unlimited would make the whole file
  // unreadable at the next start.
  auto back = parse_records(records_to_text(tracker.records()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, tracker.records());
}

TEST(Tracker, IgnoresWhatARestoreDoesUntilTheWindowGetsThere) {
  Records loaded;
  // Saved while maximised: 0,30 is the maximised place and 300,200 in prev is the normal one,
  // which the plan below goes to before it maximises.
  loaded["main"] = {1000, 700, 0, 30, 300, 200, true, true, true, false};
  Tracker tracker(loaded);
  RestorePlan plan;
  plan.position = Point{300, 200};
  plan.size = Size{1000, 700};
  plan.maximize = true;
  tracker.restore_started("main", plan, kStart);

  tracker.changed("main", shown_at(360, 145), kStart + 10ms);  // where it was created
  // Place and size now match the plan but the window is not maximised yet, so the restore is still
  // under way and the report is ignored.
  tracker.changed("main", shown_at(300, 200, 1000, 700), kStart + 20ms);
  EXPECT_EQ(*tracker.find("main"), loaded["main"]);
  tracker.changed("main", maximized_at(0, 30), kStart + 30ms);  // there
  EXPECT_EQ(*tracker.find("main"), loaded["main"]);
  // The restore ended with the report before, so this one counts: 300,200 becomes the place and
  // 0,30 goes to prev.
  tracker.changed("main", shown_at(300, 200, 1000, 700), kStart + 40ms);  // the user's own
  EXPECT_EQ(*tracker.find("main"),
            (WindowRecord{1000, 700, 300, 200, 0, 30, false, true, true, false}));
}

TEST(Tracker, ARestoreTheDesktopRefusesEndsAfterTheSettleTime) {
  Records loaded;
  loaded["main"] = {1000, 700, 500, 400, 500, 400, false, true, true, false};
  Tracker tracker(loaded);
  RestorePlan plan;
  plan.position = Point{500, 400};
  tracker.restore_started("main", plan, kStart);
  // One millisecond before the settle time the report is still put down to the restore. At exactly
  // the settle time the next one counts, although the window never reached 500,400.
  tracker.changed("main", shown_at(360, 145), kStart + kRestoreSettleTime - 1ms);
  EXPECT_EQ(tracker.find("main")->x, 500);
  tracker.changed("main", shown_at(360, 145), kStart + kRestoreSettleTime);
  EXPECT_EQ(tracker.find("main")->x, 360);
}

// --- The service with the platform ------------------------------------------------------------

class WindowStateTest : public testing::Test {
 protected:
  WindowStateTest() {
    platform_.set_roaming_dir(dir_.path() / "config");
    platform_.set_local_dir(dir_.path() / "data");
    // One monitor of 1920x1080 at the origin; the corrected place in a later test is worked out
    // from it.
    platform_.set_monitors({{{0, 0, 1920, 1080}, true}});
  }

  std::filesystem::path file() const {
    return dir_.path() / "config" / "dev.orvan.desktop" / ".window-state.json";
  }

  // The caller owns the service. Letting go of the pointer writes the file and removes the
  // placement handler, so a test decides by scope when the program exits.
  std::unique_ptr<WindowState> install_service() {
    return install(registries_, platform_, platform_.roaming_data_dir(), log_).value();
  }

  // Declared first because log_ takes its path from it, and so also destroyed last, after
  // everything that writes below it.
  ScopedTempDir dir_;
  RecordingPlatform platform_;
  host::Registries registries_;
  Log log_{dir_.path() / "data"};
};

// The place and the previous place differ, so a restore that used the wrong pair would move to
// 290,190 instead of 300,200.
constexpr std::string_view kSaved = R"({
  "main": {
    "width": 1000,
    "height": 700,
    "x": 300,
    "y": 200,
    "prev_x": 290,
    "prev_y": 190,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

TEST_F(WindowStateTest, FirstStartWritesTheMainWindowAtExit) {
  platform_.add_window("main");
  platform_.add_window("quick");
  platform_.add_window("settings");
  {
    auto service = install_service();
    EXPECT_TRUE(platform_.has_placement_handler());
    EXPECT_THAT(platform_.calls(), IsEmpty());  // nothing to restore
    platform_.simulate_placement("main", shown_at(360, 130));
    // The quick and settings windows report placements too, but the file must end up with one
    // record, that of main.
    platform_.simulate_placement("quick", shown_at(600, 330, 720, 420));
    platform_.simulate_placement("settings", shown_at(10, 10, 640, 480));
    // The last place before exit has to be the saved one, with the reported 360,130 as prev.
    platform_.set_placement("main", shown_at(400, 150));
  }
  // A handler left behind would call into a service that no longer exists.
  EXPECT_FALSE(platform_.has_placement_handler());
  auto saved = parse_records(read_file_text(file()));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ(saved->at("main"),
            (WindowRecord{1200, 820, 400, 150, 360, 130, false, true, true, false}));
  EXPECT_THAT(log_messages(dir_.path() / "data"), IsEmpty());
}

TEST_F(WindowStateTest, RestoresTheMainWindowInOrder) {
  write_file_text(file(), kSaved);
  platform_.add_window("main");
  auto service = install_service();
  // The order is checked as well as the calls. The window is not maximised, so no maximized call
  // is made, while full screen is switched off explicitly; it comes forward because it was saved
  // as visible.
  EXPECT_THAT(platform_.calls(),
              ElementsAre("decorated main on", "move main 300,200", "resize main 1000x700",
                          "fullscreen main off", "bring_forward main"));
}

TEST_F(WindowStateTest, WhereTheDesktopPlacesWindowsRestoresTheSizeOnly) {
  write_file_text(file(), kSaved);
  platform_.add_window("main");
  platform_.set_placement("main", unplaced(800, 600));
  {
    auto service = install_service();
    // The same as the full restore but without the move, since the placement says that the desktop
    // gives no position.
    EXPECT_THAT(platform_.calls(), ElementsAre("decorated main on", "resize main 1000x700",
                                               "fullscreen main off", "bring_forward main"));
    platform_.simulate_placement("main", unplaced(1000, 700));
  }
  auto saved = parse_records(read_file_text(file()));
  ASSERT_TRUE(saved) << saved.error();
  // The saved places outlive a session that had none to report, so 300,200 and 290,190 are still
  // there for a desktop that can use them.
  EXPECT_EQ(saved->at("main"),
            (WindowRecord{1000, 700, 300, 200, 290, 190, false, true, true, false}));
}

TEST_F(WindowStateTest, RestoresMaximisedAtTheNormalPlace) {
  // For a maximised record x, y is the maximised place, so the window goes to prev, 250,120, and
  // gets its normal size before it is maximised. Saved as not visible, it is not brought forward.
  write_file_text(file(), R"({"main": {"width": 1000, "height": 700, "x": 0, "y": 0,
    "prev_x": 250, "prev_y": 120, "maximized": true, "visible": false, "decorated": false,
    "fullscreen": true}})");
  platform_.add_window("main");
  auto service = install_service();
  EXPECT_THAT(platform_.calls(),
              ElementsAre("decorated main off", "move main 250,120", "resize main 1000x700",
                          "maximized main on", "fullscreen main on"));
}

TEST_F(WindowStateTest, BringsAPlaceNoMonitorShowsBackOntoThePrimary) {
  write_file_text(file(), R"({"main": {"width": 1000, "height": 700, "x": 5000, "y": -3000,
    "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true,
    "fullscreen": false}})");
  platform_.add_window("main");
  auto service = install_service();
  // The saved 5000,-3000 lies outside the monitor, so the window is centred: (1920 - 1000) / 2 =
  // 460 and (1080 - 700) / 2 = 190.
  EXPECT_THAT(platform_.calls(), testing::Contains("move main 460,190"));
}

TEST_F(WindowStateTest, AMalformedFileIsLoggedOnceLeftAloneThenKeptAsideAndReplacedAtExit) {
  const std::string bad = R"({"main": {"width": "wide"}})";
  write_file_text(file(), bad);
  const std::string earlier = "an earlier unreadable window state";
  // The first name for a kept file is already taken, so the bad file has to go to number 1 and
  // leave this one as it is.
  write_file_text(test_support::kept_name(file(), 0), earlier);
  platform_.add_window("main");
  {
    auto service = install_service();
    EXPECT_THAT(platform_.calls(), IsEmpty());
    // While the program runs the unreadable file stays in its place; it is moved aside only when a
    // new one is about to be written.
    EXPECT_EQ(read_file_text(file()), bad);
    EXPECT_THAT(log_messages(dir_.path() / "data"),
                ElementsAre("pencere durumu okunamadı: \"main\": \"width\" tam sayı değil"));
    platform_.set_placement("main", shown_at(10, 20));
  }
  auto saved = parse_records(read_file_text(file()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->at("main").x, 10);
  EXPECT_EQ(read_file_text(test_support::kept_name(file(), 0)), earlier);
  EXPECT_EQ(read_file_text(test_support::kept_name(file(), 1)), bad);
  EXPECT_EQ(log_messages(dir_.path() / "data").back(),
            "pencere durumu dosyası okunamadı, .window-state.json.bad.1 olarak saklandı");
}

TEST_F(WindowStateTest, AMalformedFileThatCannotBeKeptIsNotWrittenOverAtExit) {
  const std::string bad = "[]";
  write_file_text(file(), bad);
  // With no free name left the bad file cannot be kept. The new record is then given up rather
  // than the old content.
  test_support::take_every_kept_name(file());
  platform_.add_window("main");
  {
    auto service = install_service();
    platform_.set_placement("main", shown_at(10, 20));
  }
  EXPECT_EQ(read_file_text(file()), bad);
  EXPECT_EQ(log_messages(dir_.path() / "data").back(),
            "pencere durumu dosyası okunamadı ve saklanamadı, yazılmadı: File exists");
}

TEST_F(WindowStateTest, WhatALaterBuildKeepsInTheFileStaysThere) {
  // Cuts the record before its closing brace and adds a member that is not one of the ten.
  write_file_text(file(), std::string(kSaved.substr(0, kSaved.rfind("\n  }"))) +
                              ",\n    \"monitor\": \"HDMI-1\"\n  }\n}");
  platform_.add_window("main");
  {
    auto service = install_service();
    platform_.set_placement("main", shown_at(10, 20));
  }
  // Read as plain JSON because parse_records gives back only the record's own members and would
  // not show "monitor".
  const auto saved = nlohmann::json::parse(read_file_text(file()));
  EXPECT_EQ(saved["main"]["x"], 10);
  EXPECT_EQ(saved["main"]["monitor"], "HDMI-1");
  // An unknown member does not make a file malformed, so nothing was set aside.
  EXPECT_FALSE(std::filesystem::exists(test_support::kept_name(file(), 0)));
}

TEST_F(WindowStateTest, AClosedMainWindowIsSavedAsItWasAtTheCloseRequest) {
  platform_.add_window("main");
  {
    auto service = install_service();
    platform_.set_placement("main", maximized_at(0, 0));
    // The placement has to be taken during this event, as the window is gone by the time the
    // service ends. The service only watches the close: the verdict must let it proceed.
    EXPECT_EQ(registries_.windows.apply({"main", platform::WindowEventKind::CloseRequested}),
              platform::EventVerdict::Proceed);
    platform_.remove_window("main");
  }
  auto saved = parse_records(read_file_text(file()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->at("main").maximized);
}

TEST_F(WindowStateTest, KeepsRecordsOfWindowsThatAreGone) {
  write_file_text(file(), kSaved);
  {
    // Neither the start nor the exit finds a main window, so the record can only come from what
    // was loaded.
    auto service = install_service();  // no main window this time
    EXPECT_THAT(platform_.calls(), IsEmpty());
  }
  EXPECT_EQ(parse_records(read_file_text(file()))->at("main").x, 300);
}

TEST_F(WindowStateTest, WithoutARoamingFolderNothingIsReadOrWritten) {
  platform_.set_roaming_dir(std::nullopt);
  // The service starts and ends at once, which covers both the read at the start and the write at
  // the exit.
  platform_.add_window("main");
  { auto service = install_service(); }
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(WindowStateTest, AnUnwritableFolderLosesOnlyTheFile) {
  // A plain file sits where the folder belongs, so the folder cannot be created and the write must
  // fail.
  write_file_text(dir_.path() / "config" / "dev.orvan.desktop", "a file, not a folder");
  platform_.add_window("main");
  auto service = install_service();
  platform_.set_placement("main", shown_at(10, 20));
  // The service tries to save again when it is destroyed at the end of the test, so that has to
  // get through the same failure.
  service->save();  // must neither throw nor crash
  EXPECT_FALSE(std::filesystem::is_directory(dir_.path() / "config" / "dev.orvan.desktop"));
}

}  // namespace
}  // namespace orvan::window_state
