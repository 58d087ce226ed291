/*
 * Drives the shortcuts feature on a recording platform and checks what it asks of the desktop,
 * what it logs and which action a press starts. At installation it grabs the keys itself; where
 * that is unsupported it offers the three actions to the desktop to bind, and if that fails too it
 * has no service. The tests follow this order: grabs and their renewal, the desktop's binding with
 * its late or refused answers, the status given to the settings page, and finally the path of a
 * press. That path goes through a queued UI task to the main window or to a command. The log lines
 * are compared as exact text, so they count as part of the behaviour.
 */
#include "shortcuts/shortcuts.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shortcuts/feature.h"
#include "shortcuts/shortcuts_harness.h"
#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan {
namespace {

using platform::KeyCombination;
using platform::KeyState;
using test_support::Harness;
using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::with_shortcuts;
using testing::ElementsAre;
using testing::IsEmpty;

// The default settings as parsed combinations: toggle, quick and screenshot in that order. They
// are written with Control because CmdOrCtrl is an alias of it.
const KeyCombination kCtrlShiftE{platform::kControl | platform::kShift, "E"};
const KeyCombination kCtrlShiftSpace{platform::kControl | platform::kShift, "Space"};
const KeyCombination kCtrlShiftS{platform::kControl | platform::kShift, "S"};

// Harness is a base class, so each test gets its own platform, store and log folder and starts
// with empty records. Nothing is installed until the test calls install(), which leaves room to
// prepare the platform first.
class ShortcutsTest : public testing::Test, public Harness {};

// --- Registration ---------------------------------------------------------------------

TEST_F(ShortcutsTest, RegistersTheDefaultsInTableOrderAndLogsEach) {
  install();
  // Old grabs are dropped before new ones are made, on the first registration too. The calls show
  // the parsed name while the log repeats the text of the setting.
  EXPECT_THAT(platform.calls(), ElementsAre("ungrab all", "grab Ctrl+Shift+E",
                                            "grab Ctrl+Shift+Space", "grab Ctrl+Shift+S"));
  EXPECT_THAT(logged(), ElementsAre("kısayol kayıtlı: CmdOrCtrl+Shift+E",
                                    "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
                                    "kısayol kayıtlı: CmdOrCtrl+Shift+S"));
}

// One set of settings with the expected calls and log lines, both complete and in order.
struct RegistrationCase {
  const char* what;
  Settings settings;
  std::vector<std::string> refused;  // combinations another program holds
  std::vector<std::string> calls;
  std::vector<std::string> log;
};

// The settings are handled one by one: a blank text is skipped, an unreadable one is logged
// without a grab, and a refused grab is logged after the attempt. None of these keeps the later
// settings from being registered.
TEST_F(ShortcutsTest, EachSettingGetsItsOwnOutcome) {
  const std::string unknown =
      ": bilinmeyen ad \"Nope\" (değiştiriciler: CmdOrCtrl, Ctrl, Shift, Alt, Super)";
  const RegistrationCase cases[] = {
      {"empty and blank settings have no shortcut and no log line",
       with_shortcuts("", " \t\r\n ", "Alt+F4"),
       {},
       {"ungrab all", "grab Alt+F4"},
       {"kısayol kayıtlı: Alt+F4"}},
      {"white space goes to the parser and into the log as stored",
       with_shortcuts(" CmdOrCtrl+Shift+E ", "", "\tCtrl+Q"),
       {},
       {"ungrab all", "grab Ctrl+Shift+E", "grab Ctrl+Q"},
       // The log file writes a tab as "\\t".
       {"kısayol kayıtlı:  CmdOrCtrl+Shift+E ", "kısayol kayıtlı: \\tCtrl+Q"}},
      {"a text that does not parse is logged and the others go on",
       with_shortcuts("Ctrl+Nope", "CmdOrCtrl+Shift+Space", "Ctrl+Nope"),
       {},
       {"ungrab all", "grab Ctrl+Shift+Space"},
       {"kısayol ÇÖZÜMLENEMEDİ Ctrl+Nope" + unknown, "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
        "kısayol ÇÖZÜMLENEMEDİ Ctrl+Nope" + unknown}},
      {"a refusal is logged with the desktop's message and the others go on",
       Settings{},
       {"Ctrl+Shift+Space"},
       {"ungrab all", "grab Ctrl+Shift+E", "grab Ctrl+Shift+Space", "grab Ctrl+Shift+S"},
       {"kısayol kayıtlı: CmdOrCtrl+Shift+E",
        "kısayol KAYIT HATASI CmdOrCtrl+Shift+Space: held elsewhere",
        "kısayol kayıtlı: CmdOrCtrl+Shift+S"}},
      {"the same combination twice is registered twice",
       with_shortcuts("Ctrl+Shift+E", "CmdOrCtrl+Shift+E", ""),
       {},
       {"ungrab all", "grab Ctrl+Shift+E", "grab Ctrl+Shift+E"},
       {"kısayol kayıtlı: Ctrl+Shift+E", "kısayol kayıtlı: CmdOrCtrl+Shift+E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A separate harness for each row, with its own platform and log folder; the fixture's own
    // would carry calls and lines over from the row before.
    Harness fresh;
    // Refusals have to be in place before install(), since that is when the grabs are made.
    for (const auto& combination : c.refused)
      fresh.platform.refuse_shortcut(combination, "held elsewhere");
    fresh.install(c.settings);
    EXPECT_EQ(fresh.platform.calls(), c.calls);
    EXPECT_EQ(fresh.logged(), c.log);
  }
}

// The change goes through the store alone, which shows that the feature listens to it. Even
// Ctrl+Shift+S, which is the same before and after, is released and grabbed again, and the blank
// setting drops out.
TEST_F(ShortcutsTest, ASettingsChangeReplacesEveryRegistration) {
  install();
  platform.clear_calls();

  store->replace(with_shortcuts("Alt+F1", "", "CmdOrCtrl+Shift+S"));

  EXPECT_THAT(platform.calls(), ElementsAre("ungrab all", "grab Alt+F1", "grab Ctrl+Shift+S"));
  EXPECT_THAT(platform.grabbed(), ElementsAre(KeyCombination{platform::kAlt, "F1"}, kCtrlShiftS));
  const auto lines = logged();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "kısayol kayıtlı: Alt+F1");
  EXPECT_EQ(lines[4], "kısayol kayıtlı: CmdOrCtrl+Shift+S");
}

// Both ways are closed here, and the log gets a single line with both reasons. The later settings
// change must not try again, or each save would repeat the offer and the line.
TEST_F(ShortcutsTest, WithoutKeyGrabsOrDesktopServiceLogsOnceAndRegistersNothing) {
  platform.set_shortcuts_unsupported("no X11 display");
  install();
  store->replace(with_shortcuts("Alt+F1", "", ""));

  EXPECT_EQ(feature->service(), shortcuts::Service::None);
  // One offer to the desktop, refused; nothing grabbed, nothing offered again.
  EXPECT_THAT(platform.calls(),
              ElementsAre("desktop bind toggle=Ctrl+Shift+E quick=Ctrl+Shift+Space "
                          "screenshot=Ctrl+Shift+S"));
  EXPECT_THAT(logged(), ElementsAre("genel kısayollar kullanılamıyor: no X11 display; no desktop "
                                    "shortcut service"));
  // No report of either kind starts anything.
  ASSERT_TRUE(platform.simulate_desktop_activation("toggle"));
  platform.run_ui_tasks();
  // Alt+F1 is the toggle setting in force, yet the press has no effect without a service: the main
  // window stays visible.
  press(KeyCombination{platform::kAlt, "F1"});
  EXPECT_EQ(platform.window("main")->visible, true);
}

// --- A new keyboard layout --------------------------------------------------------------

// One change of layout after another, each with the combinations no key of it produces.
struct LayoutStep {
  // Names the step in failure output. The steps are not independent: the lines a step expects
  // depend on the outcomes the step before it left.
  const char* what;
  std::vector<std::string> missing;
  std::vector<std::string> new_lines;  // what the change adds to the log
};

// A new layout can move or remove keys, so the grabs are made again. The log is told just what
// changed, or every switch between two layouts would repeat the same lines. For example, S missing
// is logged once, stays silent while it is still missing, and is logged again when it returns.
TEST_F(ShortcutsTest, AKeyboardChangeGrabsAgainAndLogsOnlyChangedOutcomes) {
  install(with_shortcuts("CmdOrCtrl+Shift+E", "Ctrl+Nope", "CmdOrCtrl+Shift+S"));
  // Both prefixes end just before the key letter, which the steps append.
  const std::string lost = "klavye düzeni değişti: kısayol KAYIT HATASI CmdOrCtrl+Shift+";
  const std::string back = "klavye düzeni değişti: kısayol kayıtlı: CmdOrCtrl+Shift+";
  const LayoutStep steps[] = {
      {"every key still there: grabbed again, nothing logged", {}, {}},
      {"a key the layout lacks is told", {"Ctrl+Shift+S"}, {lost + "S: no key for S"}},
      {"the same outcome again is not", {"Ctrl+Shift+S"}, {}},
      {"one key comes back as another goes",
       {"Ctrl+Shift+E"},
       {lost + "E: no key for E", back + "S"}},
      {"every key back", {}, {back + "E"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Clears the refusals of the previous step, so that each step's missing list describes the
    // whole layout and not an addition to the last one.
    for (const char* combination : {"Ctrl+Shift+E", "Ctrl+Shift+S"}) {
      platform.stop_refusing_shortcut(combination);
    }
    for (const auto& combination : step.missing) {
      // "Ctrl+Shift+" is 11 characters long, so substr(11) leaves the key: "Ctrl+Shift+S" gives
      // "no key for S".
      platform.refuse_shortcut(combination, "no key for " + combination.substr(11));
    }
    platform.clear_calls();
    // The log grows over all steps; counting first lets the check below look at the lines this
    // step added.
    const auto before = logged().size();

    ASSERT_TRUE(platform.simulate_keyboard_change());

    // The text that does not parse is neither grabbed nor logged again.
    EXPECT_THAT(platform.calls(),
                ElementsAre("ungrab all", "grab Ctrl+Shift+E", "grab Ctrl+Shift+S"));
    const auto lines = logged();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              step.new_lines);
  }
}

// Staying quiet about unchanged outcomes belongs to keyboard changes alone. After a settings
// change each outcome is logged again, even when, as here, the new settings equal the old ones and
// all three grabs have succeeded before.
TEST_F(ShortcutsTest, AfterAKeyboardChangeASettingsChangeLogsEveryOutcome) {
  install();
  platform.refuse_shortcut("Ctrl+Shift+S", "no key for S");
  ASSERT_TRUE(platform.simulate_keyboard_change());
  platform.stop_refusing_shortcut("Ctrl+Shift+S");
  ASSERT_TRUE(platform.simulate_keyboard_change());
  const auto before = logged().size();

  store->replace(Settings{});

  const auto lines = logged();
  EXPECT_THAT(
      std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
      ElementsAre("kısayol kayıtlı: CmdOrCtrl+Shift+E", "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
                  "kısayol kayıtlı: CmdOrCtrl+Shift+S"));
  // Presses still match the settings in force.
  press(kCtrlShiftS);
  EXPECT_THAT(commands_run, ElementsAre("screenshot_to_chat"));
}

// --- The desktop's binding (Wayland portal) ----------------------------------------------

// The feature on a session without key grabs whose desktop binds shortcuts.
struct DesktopHarness : Harness {
  // Key grabs are refused and the desktop's answer is set beforehand, because install() makes the
  // offer and the answer arrives during it. When this returns, the binding is in force.
  void install_with(Settings settings, platform::BoundShortcuts bound) {
    platform.set_shortcuts_unsupported("no X11 display");
    platform.set_desktop_bind_answer(Result<platform::BoundShortcuts>(std::move(bound)));
    install(std::move(settings));
  }
};

class DesktopShortcutsTest : public testing::Test, public DesktopHarness {};

// The desktop answers with an action id and the key it chose for it. These equal the default
// settings, which lets a test notice any change from them.
const platform::BoundShortcuts kDefaultKeys{
    {"toggle", "Ctrl+Shift+E"}, {"quick", "Ctrl+Shift+Space"}, {"screenshot", "Ctrl+Shift+S"}};

// The settings are just a wish here, and the desktop decides. That is why all three actions are
// offered, even when a setting gives no key to prefer.
TEST_F(DesktopShortcutsTest, OffersTheThreeActionsWithTheirLabelsAndTheSettingsAsPreferredKeys) {
  install_with(with_shortcuts("CmdOrCtrl+Shift+E", "", "Ctrl+Nope"), kDefaultKeys);

  // One offer carrying all three actions, not one offer for each; both sizes are asserted before
  // indexing.
  ASSERT_EQ(platform.desktop_offers().size(), 1u);
  const auto& offers = platform.desktop_offers().front();
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[0].id, "toggle");
  EXPECT_EQ(offers[0].description, "Pencereyi getir/gizle");
  EXPECT_EQ(offers[0].preferred, kCtrlShiftE);
  // A blank or unreadable setting leaves the key to the desktop; the action is still offered.
  EXPECT_EQ(offers[1].id, "quick");
  EXPECT_EQ(offers[1].description, "Hızlı Sor");
  EXPECT_EQ(offers[1].preferred, std::nullopt);
  EXPECT_EQ(offers[2].id, "screenshot");
  EXPECT_EQ(offers[2].description, "Ekran görüntüsü → sohbet");
  EXPECT_EQ(offers[2].preferred, std::nullopt);
  EXPECT_THAT(platform.grabbed(), IsEmpty());
  EXPECT_EQ(feature->service(), shortcuts::Service::Desktop);
}

// The log compares wish and answer. Ctrl+Shift+E is reported together with Meta+E, the key really
// in force. An unreadable text is logged as such even though the desktop gave that action
// Ctrl+Alt+Q. An empty key for a readable setting counts as a failed registration.
TEST_F(DesktopShortcutsTest, LogsTheKeysTheDesktopPutInForce) {
  const std::string unknown =
      ": bilinmeyen ad \"Nope\" (değiştiriciler: CmdOrCtrl, Ctrl, Shift, Alt, Super)";
  install_with(with_shortcuts("CmdOrCtrl+Shift+E", "Ctrl+Nope", "CmdOrCtrl+Shift+S"),
               {{"toggle", "Meta+E"}, {"quick", "Ctrl+Alt+Q"}, {"screenshot", ""}});

  EXPECT_THAT(logged(),
              ElementsAre("kısayol kayıtlı: CmdOrCtrl+Shift+E (masaüstünde Meta+E)",
                          "kısayol ÇÖZÜMLENEMEDİ Ctrl+Nope" + unknown,
                          "kısayol KAYIT HATASI CmdOrCtrl+Shift+S: masaüstü tuş atamadı"));
}

// The desktop reports an action id, not a combination. "orvan" and the empty id match no action
// and must pass without effect, so two commands come from four reports.
TEST_F(DesktopShortcutsTest, ActivationsStartTheirActionsAndUnknownIdsNothing) {
  install_with(Settings{}, kDefaultKeys);
  platform.clear_calls();

  for (const char* id : {"quick", "screenshot", "orvan", ""}) {
    ASSERT_TRUE(platform.simulate_desktop_activation(id));
    platform.run_ui_tasks();
  }
  EXPECT_THAT(commands_run, ElementsAre("open_quick", "screenshot_to_chat"));

  ASSERT_TRUE(platform.simulate_desktop_activation("toggle"));
  platform.run_ui_tasks();
  EXPECT_EQ(platform.window("main")->visible, false);
  // A grabbed combination's report means nothing while the desktop binds.
  press(kCtrlShiftE);
  EXPECT_EQ(platform.window("main")->visible, false);
}

// A new offer can make the desktop ask the user again, so a save that leaves the three preferred
// keys alone must not cause one.
TEST_F(DesktopShortcutsTest, ASettingsChangeOffersAgainOnlyWhenAPreferredKeyChanged) {
  install_with(Settings{}, kDefaultKeys);

  // Changes a field that has nothing to do with shortcuts; the store still reports a replaced
  // record, but the count of offers stays at 1.
  Settings same_keys;
  same_keys.badge = !same_keys.badge;
  store->replace(same_keys);
  EXPECT_EQ(platform.desktop_offers().size(), 1u);

  store->replace(with_shortcuts("Alt+F1", "CmdOrCtrl+Shift+Space", ""));
  ASSERT_EQ(platform.desktop_offers().size(), 2u);
  // Index 1 is the second offer, and the next index is the action in table order: 0 for toggle, 2
  // for screenshot, whose blank setting gives no preference.
  EXPECT_EQ(platform.desktop_offers()[1][0].preferred, (KeyCombination{platform::kAlt, "F1"}));
  EXPECT_EQ(platform.desktop_offers()[1][2].preferred, std::nullopt);
}

// Answers arrive later than the offers, so a change of settings can overtake one. The first answer
// belongs to the default keys, which are out of date by then; taking it would show and log keys
// nobody asked for any more.
TEST_F(DesktopShortcutsTest, AnAnswerToAnOlderOfferIsDropped) {
  platform.set_shortcuts_unsupported("no X11 display");
  platform.hold_desktop_binds();
  install();
  store->replace(with_shortcuts("Alt+F1", "", ""));
  ASSERT_EQ(platform.desktop_offers().size(), 2u);

  // Answers the older offer. The service stays pending and the log empty, because the second offer
  // is still open.
  ASSERT_TRUE(platform.answer_desktop_bind(kDefaultKeys));
  EXPECT_EQ(feature->service(), shortcuts::Service::Pending);
  EXPECT_THAT(logged(), IsEmpty());
  ASSERT_TRUE(platform.answer_desktop_bind(platform::BoundShortcuts{{"toggle", "Alt+F1"}}));
  EXPECT_EQ(feature->service(), shortcuts::Service::Desktop);
  // One line alone: the other two settings are blank and are not logged.
  EXPECT_THAT(logged(), ElementsAre("kısayol kayıtlı: Alt+F1 (masaüstünde Alt+F1)"));
}

// A refused second offer does not undo the first binding. The service remains the desktop's, and
// the status reports the keys really in force, Ctrl+Shift+E, and not the Alt+F1 now in the
// settings. The refusal itself appears as the last log line.
TEST_F(DesktopShortcutsTest, ARefusalAfterABindingKeepsTheKeysInForce) {
  platform.set_shortcuts_unsupported("no X11 display");
  platform.hold_desktop_binds();
  install();
  ASSERT_TRUE(platform.answer_desktop_bind(kDefaultKeys));
  store->replace(with_shortcuts("Alt+F1", "", ""));
  ASSERT_TRUE(platform.answer_desktop_bind(error("kullanıcı kısayolları onaylamadı")));

  EXPECT_EQ(feature->service(), shortcuts::Service::Desktop);
  EXPECT_EQ(feature->status()["keys"]["toggle_shortcut"], "Ctrl+Shift+E");
  EXPECT_EQ(logged().back(), "kısayollar masaüstüne bağlanamadı: kullanıcı kısayolları onaylamadı");
}

// The keys belong to the desktop here, so a change of layout is its business: no new offer, no
// grab and no log line.
TEST_F(DesktopShortcutsTest, AKeyboardChangeLeavesTheDesktopsKeysAlone) {
  install_with(Settings{}, kDefaultKeys);
  platform.clear_calls();
  const auto before = logged().size();

  ASSERT_TRUE(platform.simulate_keyboard_change());

  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_EQ(logged().size(), before);
}

// --- What the settings page is told -------------------------------------------------------

TEST_F(DesktopShortcutsTest, TheStatusCommandTellsTheServiceAndItsKeysOrCommands) {
  // One session and the exact status expected in it. An empty grabs_refused means key grabs work;
  // an empty desktop means no binding is offered; hold leaves the offer unanswered.
  struct Case {
    const char* what;
    std::optional<std::string> grabs_refused;
    std::optional<Result<platform::BoundShortcuts>> desktop;
    bool hold = false;
    std::string program;
    nlohmann::ordered_json expected;
  };
  // Four services and their forms. Keys are reported just for the desktop's binding, under the
  // names of the settings: the id "quick" is missing from the answer and becomes an empty text,
  // and the unknown id "other" is left out. Without any service the page gets commands the user
  // can bind by hand, with the program's path quoted if it contains a blank.
  const Case cases[] = {
      {"key grabs", std::nullopt, std::nullopt, false, "", {{"service", "grabs"}}},
      {"the desktop's keys, and none for an action it did not report",
       "wayland",
       Result<platform::BoundShortcuts>(platform::BoundShortcuts{
           {"toggle", "Meta+E"}, {"screenshot", "Print"}, {"other", "Ctrl+X"}}),
       false,
       "",
       {{"service", "desktop"},
        {"keys",
         {{"toggle_shortcut", "Meta+E"},
          {"quick_shortcut", ""},
          {"screenshot_shortcut", "Print"}}}}},
      {"not answered yet", "wayland", std::nullopt, true, "", {{"service", "pending"}}},
      {"neither: the link forms, with the program quoted for the shell",
       "wayland",
       std::nullopt,
       false,
       "/opt/Orvan Desktop/current/bin/orvan-desktop",
       {{"service", "none"},
        {"commands",
         {{"toggle_shortcut", "'/opt/Orvan Desktop/current/bin/orvan-desktop' orvan://toggle"},
          {"quick_shortcut", "'/opt/Orvan Desktop/current/bin/orvan-desktop' orvan://quick"},
          {"screenshot_shortcut",
           "'/opt/Orvan Desktop/current/bin/orvan-desktop' orvan://screenshot"}}}}},
      {"neither, from an unknown place: the program's name",
       "wayland",
       std::nullopt,
       false,
       "",
       {{"service", "none"},
        {"commands",
         {{"toggle_shortcut", "orvan-desktop orvan://toggle"},
          {"quick_shortcut", "orvan-desktop orvan://quick"},
          {"screenshot_shortcut", "orvan-desktop orvan://screenshot"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness fresh;
    fresh.platform.set_shortcuts_unsupported(c.grabs_refused);
    fresh.platform.set_desktop_bind_answer(c.desktop);
    // Has to come before the installation, which makes the offer; held back, the answer leaves the
    // service pending.
    if (c.hold) fresh.platform.hold_desktop_binds();
    fresh.store.emplace(Settings{});
    fresh.main.emplace(fresh.platform, *fresh.store);
    fresh.feature = shortcuts::install(fresh.registries, fresh.platform, *fresh.store, fresh.log,
                                       *fresh.main, c.program)
                        .value();
    const host::AsyncCommand* command = fresh.registries.commands.find("shortcut_status");
    // Checked before the command is called through the pointer.
    ASSERT_NE(command, nullptr);
    auto reply = std::make_shared<test_support::RecordingReply>();
    (*command)(host::Args(nlohmann::json::object()), reply);
    ASSERT_TRUE(reply->resolved().has_value());
    // Compared as parsed JSON, so the spacing of the reply text does not matter.
    EXPECT_EQ(nlohmann::ordered_json::parse(*reply->resolved()), c.expected);
  }
}

// The user can change a binding in the desktop's own settings while the app runs. The status must
// then give the new keys without a new offer, and an empty key means the shortcut was taken away,
// logged as "yok".
TEST_F(DesktopShortcutsTest, TheDesktopsChangeOfKeysIsLoggedAndShown) {
  install_with(Settings{}, kDefaultKeys);
  ASSERT_TRUE(platform.simulate_desktop_change({{"toggle", "Meta+O"}, {"quick", ""}}));

  EXPECT_EQ(feature->status()["keys"]["toggle_shortcut"], "Meta+O");
  EXPECT_EQ(feature->status()["keys"]["quick_shortcut"], "");
  const auto lines = logged();
  // Guards the index of the last line but one; an unsigned size below 2 would wrap around.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "kısayol masaüstünde değişti: toggle = Meta+O");
  EXPECT_EQ(lines.back(), "kısayol masaüstünde değişti: quick = yok");
}

// --- Presses ----------------------------------------------------------------------------

TEST_F(ShortcutsTest, TheTogglePressHidesTheWindowInFrontAndBringsItBack) {
  install();
  // From here queued tasks wait for run_ui_tasks(), which makes the moment between the press and
  // its effect visible.
  platform.hold_ui_tasks();
  platform.clear_calls();

  ASSERT_TRUE(platform.simulate_shortcut(kCtrlShiftE, KeyState::Pressed));
  // The press only queues the action: the handler never waits for window work.
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_TRUE(platform.window("main")->visible);

  // Exactly one task for one press. The main window was visible and in front, so the toggle hides
  // it.
  EXPECT_EQ(platform.run_ui_tasks(), 1u);
  EXPECT_THAT(platform.calls(), ElementsAre("hide main"));
  EXPECT_FALSE(platform.window("main")->visible);

  platform.clear_calls();
  // The second press finds the window hidden and takes the other branch: it is brought forward and
  // gets the focus.
  press(kCtrlShiftE);
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
  EXPECT_TRUE(platform.window("main")->visible);
  EXPECT_TRUE(platform.window("main")->focused);
}

// A key reports going down and coming up. Acting on both would hide the window and bring it
// straight back, so a release must not even queue a task.
TEST_F(ShortcutsTest, AReleaseStartsNothing) {
  install();
  platform.hold_ui_tasks();
  platform.clear_calls();

  for (const auto& combination : {kCtrlShiftE, kCtrlShiftSpace, kCtrlShiftS}) {
    ASSERT_TRUE(platform.simulate_shortcut(combination, KeyState::Released));
  }
  EXPECT_EQ(platform.run_ui_tasks(), 0u);
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(commands_run, IsEmpty());
}

// The two actions end in commands of other features, found by name in the registry; the harness
// records those names instead of running the real ones. Nothing runs before the queued tasks do,
// and then they run in the order of the presses.
TEST_F(ShortcutsTest, QuickAndScreenshotRunTheirCommands) {
  install();
  platform.hold_ui_tasks();

  ASSERT_TRUE(platform.simulate_shortcut(kCtrlShiftSpace, KeyState::Pressed));
  ASSERT_TRUE(platform.simulate_shortcut(kCtrlShiftS, KeyState::Pressed));
  EXPECT_THAT(commands_run, IsEmpty());
  platform.run_ui_tasks();
  EXPECT_THAT(commands_run, ElementsAre("open_quick", "screenshot_to_chat"));
}

// The three texts are spelled differently but parse to one combination. One press must start one
// action, and the toggle comes first in the table, so the window is hidden and neither command
// runs.
TEST_F(ShortcutsTest, TheFirstMatchingSettingWins) {
  install(with_shortcuts("Ctrl+Shift+Space", "CmdOrCtrl+Shift+Space", "control+shift+space"));
  platform.clear_calls();

  press(kCtrlShiftSpace);

  EXPECT_THAT(platform.calls(), ElementsAre("hide main"));
  EXPECT_THAT(commands_run, IsEmpty());
}

// The trailing plus leaves an empty name, so the first setting does not parse. It must not match
// by its readable beginning; the press goes on to the quick setting, which does.
TEST_F(ShortcutsTest, ASettingThatDoesNotParseNeverMatches) {
  install(with_shortcuts("Ctrl+Shift+Space+", "CmdOrCtrl+Shift+Space", ""));
  platform.clear_calls();

  press(kCtrlShiftSpace);

  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(commands_run, ElementsAre("open_quick"));
}

// Builds the object directly, with a callback that notes the actions, and without the feature's
// installation. This separates the two uses of the settings: registration takes the ones passed to
// begin(), matching reads the store at each press.
TEST_F(ShortcutsTest, APressMatchesTheSettingsInForceNow) {
  settings::Store record(Settings{});
  std::vector<shortcuts::Action> started;
  shortcuts::Shortcuts shortcuts(
      platform, record, log, [&started](shortcuts::Action action) { started.push_back(action); },
      "orvan-desktop");
  // Registers the defaults, in which Ctrl+Shift+E is the toggle.
  shortcuts.begin(record.get());
  // Changed without a registration: the press follows the record.
  record.replace(with_shortcuts("", "", "CmdOrCtrl+Shift+E"));

  // The same keys now belong to the screenshot setting and start that action. Ctrl+Shift+Space,
  // still registered as quick, matches no setting any more and starts nothing.
  shortcuts.handle_shortcut(kCtrlShiftE, KeyState::Pressed);
  shortcuts.handle_shortcut(kCtrlShiftSpace, KeyState::Pressed);

  EXPECT_THAT(started, ElementsAre(shortcuts::Action::Screenshot));
}

// The commands come from other features and may be absent. The press must then end in a log line
// with the command's name, without an exception and without window work.
TEST_F(ShortcutsTest, AMissingCommandIsLoggedAndNothingElseHappens) {
  install(Settings{}, /*with_commands=*/false);
  platform.clear_calls();
  const auto before = logged().size();

  press(kCtrlShiftSpace);
  press(kCtrlShiftS);

  EXPECT_THAT(platform.calls(), IsEmpty());
  const auto lines = logged();
  // One line for each press; asserted before both are indexed.
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before], "kısayol eylemi çalışmadı: unknown command: open_quick");
  EXPECT_EQ(lines[before + 1], "kısayol eylemi çalışmadı: unknown command: screenshot_to_chat");
}

// An exception from a command is caught on the way and becomes a log line with the command's name
// and the error text; it must not leave the UI task.
TEST_F(ShortcutsTest, ACommandThatFailsIsLoggedAndNothingElseHappens) {
  // The return type is written out so that returning nullptr yields a JSON null as the command's
  // answer.
  registries.commands.add("open_quick", [](const host::Args& args) -> nlohmann::ordered_json {
    (void)args.text("missing");  // an argument error, thrown
    return nullptr;
  });
  // The harness must not add its own commands here, or there would be a second "open_quick" beside
  // the failing one.
  install(Settings{}, /*with_commands=*/false);
  const auto before = logged().size();

  press(kCtrlShiftSpace);

  const auto lines = logged();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines[before], "kısayol eylemi çalışmadı: open_quick: missing argument `missing`");
}

}  // namespace
}  // namespace orvan
