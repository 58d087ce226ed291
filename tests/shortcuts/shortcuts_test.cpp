#include "shortcuts/shortcuts.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shortcuts/feature.h"
#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan {
namespace {

using platform::KeyCombination;
using platform::KeyState;
using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using testing::ElementsAre;
using testing::IsEmpty;

const KeyCombination kCtrlShiftE{platform::kControl | platform::kShift, "E"};
const KeyCombination kCtrlShiftSpace{platform::kControl | platform::kShift, "Space"};
const KeyCombination kCtrlShiftS{platform::kControl | platform::kShift, "S"};

Settings with_shortcuts(std::string toggle, std::string quick, std::string screenshot) {
  Settings settings;
  settings.toggle_shortcut = std::move(toggle);
  settings.quick_shortcut = std::move(quick);
  settings.screenshot_shortcut = std::move(screenshot);
  return settings;
}

// The feature installed on the recording platform, with the main window in front and the two
// commands of other features recorded when `with_commands`.
struct Harness {
  void install(Settings settings = {}, bool with_commands = true) {
    store.emplace(std::move(settings));
    main.emplace(platform, *store);
    platform.add_window("main", /*visible=*/true, /*focused=*/true);
    if (with_commands) {
      for (const char* name : {"open_quick", "screenshot_to_chat"}) {
        registries.commands.add(name, [this, name](const host::Args&) {
          commands_run.emplace_back(name);
          return nlohmann::ordered_json(nullptr);
        });
      }
    }
    feature = shortcuts::install(registries, platform, *store, log, *main).value();
  }

  std::vector<std::string> logged() const { return log_messages(temp.path()); }

  // A press as the desktop delivers it, then the loop's turn for the tasks it queued.
  void press(const KeyCombination& combination) {
    ASSERT_TRUE(platform.simulate_shortcut(combination, KeyState::Pressed));
    platform.run_ui_tasks();
  }

  ScopedTempDir temp;
  RecordingPlatform platform;
  Log log{temp.path()};
  host::Registries registries;
  std::optional<settings::Store> store;
  std::optional<main_window::MainWindow> main;
  std::unique_ptr<shortcuts::Shortcuts> feature;
  std::vector<std::string> commands_run;
};

class ShortcutsTest : public testing::Test, public Harness {};

// --- Registration ---------------------------------------------------------------------

TEST_F(ShortcutsTest, RegistersTheDefaultsInTableOrderAndLogsEach) {
  install();
  EXPECT_THAT(platform.calls(), ElementsAre("ungrab all", "grab Ctrl+Shift+E",
                                            "grab Ctrl+Shift+Space", "grab Ctrl+Shift+S"));
  EXPECT_THAT(logged(), ElementsAre("kısayol kayıtlı: CmdOrCtrl+Shift+E",
                                    "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
                                    "kısayol kayıtlı: CmdOrCtrl+Shift+S"));
}

struct RegistrationCase {
  const char* what;
  Settings settings;
  std::vector<std::string> refused;  // combinations another program holds
  std::vector<std::string> calls;
  std::vector<std::string> log;
};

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
    Harness fresh;
    for (const auto& combination : c.refused)
      fresh.platform.refuse_shortcut(combination, "held elsewhere");
    fresh.install(c.settings);
    EXPECT_EQ(fresh.platform.calls(), c.calls);
    EXPECT_EQ(fresh.logged(), c.log);
  }
}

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

TEST_F(ShortcutsTest, WithoutKeyGrabsLogsOnceAndRegistersNothing) {
  platform.set_shortcuts_unsupported("no X11 display");
  install();
  store->replace(with_shortcuts("Alt+F1", "", ""));

  EXPECT_EQ(feature, nullptr);
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(logged(), ElementsAre("genel kısayollar kullanılamıyor: no X11 display"));
  EXPECT_FALSE(platform.simulate_shortcut(kCtrlShiftE, KeyState::Pressed));
}

// --- Presses ----------------------------------------------------------------------------

TEST_F(ShortcutsTest, TheTogglePressHidesTheWindowInFrontAndBringsItBack) {
  install();
  platform.hold_ui_tasks();
  platform.clear_calls();

  ASSERT_TRUE(platform.simulate_shortcut(kCtrlShiftE, KeyState::Pressed));
  // The press only queues the action: the handler never waits for window work.
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_TRUE(platform.window("main")->visible);

  EXPECT_EQ(platform.run_ui_tasks(), 1u);
  EXPECT_THAT(platform.calls(), ElementsAre("hide main"));
  EXPECT_FALSE(platform.window("main")->visible);

  platform.clear_calls();
  press(kCtrlShiftE);
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
  EXPECT_TRUE(platform.window("main")->visible);
  EXPECT_TRUE(platform.window("main")->focused);
}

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

TEST_F(ShortcutsTest, QuickAndScreenshotRunTheirCommands) {
  install();
  platform.hold_ui_tasks();

  ASSERT_TRUE(platform.simulate_shortcut(kCtrlShiftSpace, KeyState::Pressed));
  ASSERT_TRUE(platform.simulate_shortcut(kCtrlShiftS, KeyState::Pressed));
  EXPECT_THAT(commands_run, IsEmpty());
  platform.run_ui_tasks();
  EXPECT_THAT(commands_run, ElementsAre("open_quick", "screenshot_to_chat"));
}

TEST_F(ShortcutsTest, TheFirstMatchingSettingWins) {
  install(with_shortcuts("Ctrl+Shift+Space", "CmdOrCtrl+Shift+Space", "control+shift+space"));
  platform.clear_calls();

  press(kCtrlShiftSpace);

  EXPECT_THAT(platform.calls(), ElementsAre("hide main"));
  EXPECT_THAT(commands_run, IsEmpty());
}

TEST_F(ShortcutsTest, ASettingThatDoesNotParseNeverMatches) {
  install(with_shortcuts("Ctrl+Shift+Space+", "CmdOrCtrl+Shift+Space", ""));
  platform.clear_calls();

  press(kCtrlShiftSpace);

  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(commands_run, ElementsAre("open_quick"));
}

TEST_F(ShortcutsTest, APressMatchesTheSettingsInForceNow) {
  settings::Store record(Settings{});
  std::vector<shortcuts::Action> started;
  shortcuts::Shortcuts shortcuts(
      platform, record, log, [&started](shortcuts::Action action) { started.push_back(action); });
  shortcuts.register_shortcuts(record.get());
  // Changed without a registration: the press follows the record.
  record.replace(with_shortcuts("", "", "CmdOrCtrl+Shift+E"));

  shortcuts.handle_shortcut(kCtrlShiftE, KeyState::Pressed);
  shortcuts.handle_shortcut(kCtrlShiftSpace, KeyState::Pressed);

  EXPECT_THAT(started, ElementsAre(shortcuts::Action::Screenshot));
}

TEST_F(ShortcutsTest, AMissingCommandIsLoggedAndNothingElseHappens) {
  install(Settings{}, /*with_commands=*/false);
  platform.clear_calls();
  const auto before = logged().size();

  press(kCtrlShiftSpace);
  press(kCtrlShiftS);

  EXPECT_THAT(platform.calls(), IsEmpty());
  const auto lines = logged();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before], "kısayol eylemi çalışmadı: unknown command: open_quick");
  EXPECT_EQ(lines[before + 1], "kısayol eylemi çalışmadı: unknown command: screenshot_to_chat");
}

TEST_F(ShortcutsTest, ACommandThatFailsIsLoggedAndNothingElseHappens) {
  registries.commands.add("open_quick", [](const host::Args& args) -> nlohmann::ordered_json {
    (void)args.text("missing");  // an argument error, thrown
    return nullptr;
  });
  install(Settings{}, /*with_commands=*/false);
  const auto before = logged().size();

  press(kCtrlShiftSpace);

  const auto lines = logged();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines[before], "kısayol eylemi çalışmadı: open_quick: missing argument `missing`");
}

}  // namespace
}  // namespace orvan
