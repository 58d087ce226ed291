
/*
 * Sends the built-in commands to a started application and checks what each one answers, what it
 * makes the recording platform do, and what it leaves in the log and the settings file. Calls come
 * from the settings page in the settings window unless a test says otherwise; from_service sends
 * them from the service page in the main window, which is how the access rules are tried. Every
 * test starts its own application in SetUp. The last test goes through all granted commands and
 * checks only whether each name is registered.
 */
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/access.h"
#include "settings/settings.h"
#include "support/started_app.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using test_support::log_messages;
using test_support::read_file_text;
using test_support::RecordingPlatform;
using test_support::RecordingReply;
using test_support::ScopedTempDir;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using test_support::kServicePage;
using test_support::kSettingsPage;

class BuiltinCommands : public test_support::StartedApp {
 protected:
  void SetUp() override { start(); }

  // Every call is answered exactly once, synchronously.
  std::shared_ptr<RecordingReply> call(std::string command, std::string args_json = "",
                                       std::string label = "settings",
                                       std::string page = std::string(kSettingsPage)) {
    // The qualified name is needed: this helper hides the base one, and a bare call would recurse.
    auto reply = StartedApp::call(std::move(command), std::move(args_json), std::move(label),
                                  std::move(page));
    // Checked on each call made through this helper, so a command that answers twice, or later
    // from another thread, fails here. Such late commands need the base helper or a reply that
    // waits.
    EXPECT_EQ(reply->answers(), 1);
    return reply;
  }
  std::shared_ptr<RecordingReply> from_service(std::string command, std::string args_json = "") {
    // Access depends on the window and the page together, so both are fixed here: main window,
    // service page.
    return call(std::move(command), std::move(args_json), "main", std::string(kServicePage));
  }
  std::shared_ptr<RecordingReply> set_settings(const json& record) {
    return call("set_settings", json{{"settings", record}}.dump());
  }

  // The answer of a command that must have resolved, parsed.
  static ordered_json answer(const std::shared_ptr<RecordingReply>& reply) {
    // A rejected call fails here with its message shown, then yields null JSON, so there is no
    // attempt to parse an answer that never came.
    EXPECT_EQ(reply->rejected(), std::nullopt);
    return reply->resolved() ? ordered_json::parse(*reply->resolved()) : ordered_json();
  }
  std::vector<std::string> messages_starting(std::string_view prefix) const {
    std::vector<std::string> found;
    for (auto& message : log_messages(local())) {
      // Filtering by prefix keeps a test independent of whatever else the application logs; the
      // order of the lines is kept.
      if (message.starts_with(prefix)) found.push_back(message);
    }
    return found;
  }
};

// --- Settings ---------------------------------------------------------------------------------

TEST_F(BuiltinCommands, GetSettingsAnswersTheRecordInFieldOrder) {
  const auto record = answer(call("get_settings"));
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  // Compares names and order, and fails on an extra member too. It works because the answer is
  // parsed as ordered_json, which does not sort.
  EXPECT_THAT(
      keys, ElementsAre("server_url", "fallback_local", "notifications", "badge", "toggle_shortcut",
                        "quick_shortcut", "screenshot_shortcut", "auto_update", "close_to_tray"));
  EXPECT_EQ(record["server_url"], "https://orvan.example/desktop");
  EXPECT_EQ(record["close_to_tray"], true);
}

// Spaces are trimmed, a bare host gains https and a closing slash, a given scheme, port or path
// stays, and an empty text gives the default address. The cases run against one application, each
// saving over the one before.
TEST_F(BuiltinCommands, SetSettingsNormalisesTheServerUrlEverywhere) {
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"  orvan.example  ", "https://orvan.example/"},
      {"http://127.0.0.1:48160", "http://127.0.0.1:48160/"},
      {"https://orvan.example/desktop", "https://orvan.example/desktop"},
      {"", "https://orvan.example/desktop"},
  };
  for (const auto& c : cases) {
    const auto saved = answer(set_settings({{"server_url", c.typed}}));
    // The normalised form must show in four places: the answer to the save, the record read back,
    // the server_url command and the file on disk.
    EXPECT_EQ(saved["server_url"], c.stored) << c.typed;
    EXPECT_EQ(answer(call("get_settings")), saved) << c.typed;
    EXPECT_EQ(answer(call("server_url")), c.stored) << c.typed;
    EXPECT_EQ(json::parse(read_file_text(settings_file()))["server_url"], c.stored) << c.typed;
  }
}

// The first save moves several members off their defaults. The second names the address alone, so
// close_to_tray, set to false before, must come back as true: members left out return to their
// defaults and do not keep their last value.
TEST_F(BuiltinCommands, SetSettingsReplacesTheWholeRecord) {
  answer(set_settings({{"server_url", "https://a.example/"},
                       {"close_to_tray", false},
                       {"badge", false},
                       {"toggle_shortcut", "Alt+T"}}));
  const auto saved = answer(set_settings({{"server_url", "https://b.example/"}}));

  Settings expected;
  expected.server_url = "https://b.example/";
  EXPECT_EQ(saved, settings_to_json(expected));
  // The record in memory and the file are compared apart from the answer, since a correct answer
  // alone would not show that either was replaced.
  EXPECT_EQ(app.state().settings.get(), expected);
  EXPECT_EQ(settings_from_file_text(read_file_text(settings_file())), expected);
}

TEST_F(BuiltinCommands, SetSettingsLogsOneLine) {
  answer(set_settings({{"server_url", "  orvan.example  "}}));
  // The line carries the normalised address, not the text as typed, and one save writes it once.
  EXPECT_THAT(messages_starting("ayarlar kaydedildi"),
              ElementsAre("ayarlar kaydedildi: https://orvan.example/"));
}

// With no roaming folder there is nowhere to put the file. The save must then be refused before
// the settings in memory change, or the running program would differ from what the next start
// reads.
TEST_F(BuiltinCommands, SetSettingsWithoutRoamingFolderChangesNothing) {
  platform.set_roaming_dir(std::nullopt);
  const auto before = app.state().settings.get();

  auto reply = set_settings({{"server_url", "https://b.example/"}, {"badge", false}});
  EXPECT_EQ(reply->rejected(), "ayar dizini bulunamadı");
  EXPECT_EQ(app.state().settings.get(), before);
  EXPECT_THAT(messages_starting("ayarlar kaydedildi"), IsEmpty());
}

TEST_F(BuiltinCommands, SetSettingsThatCannotBeWrittenChangesNothing) {
  // A good save comes first, so there is a known address to fall back to. It also leaves one
  // success line in the log, which is why exactly one is expected at the end.
  answer(set_settings({{"server_url", "https://a.example/"}}));
  const auto before = app.state().settings.get();
  fs::remove(settings_file());
  // A folder standing where the file belongs makes the write fail without relying on permissions,
  // which a privileged user would bypass. The folder inside it keeps it from being empty.
  fs::create_directories(settings_file() / "blocked");

  auto reply = set_settings({{"server_url", "https://b.example/"}});
  // The system's wording for the error differs between platforms, so the expected text is built
  // from the error code.
  const std::string told =
      "ayar dosyası yazılamadı (" + std::generic_category().message(EISDIR) + ")";
  EXPECT_EQ(reply->rejected(), told);
  EXPECT_EQ(app.state().settings.get(), before);
  EXPECT_EQ(answer(call("server_url")), "https://a.example/");
  EXPECT_THAT(messages_starting("ayarlar kaydedildi"),
              ElementsAre("ayarlar kaydedildi: https://a.example/"));
  // The log repeats the very text the caller was given.
  EXPECT_THAT(messages_starting("ayarlar kaydedilemedi"),
              ElementsAre("ayarlar kaydedilemedi: " + told));
}

TEST_F(BuiltinCommands, SetSettingsRefusesABrokenRecord) {
  const auto before = app.state().settings.get();
  // In turn: no settings member, a record that is not an object, and a record with one member of
  // the wrong type.
  for (std::string args : {R"({})", R"({"settings": "x"})", R"({"settings": {"badge": 1}})"}) {
    auto reply = call("set_settings", args);
    EXPECT_TRUE(reply->rejected().has_value()) << args;
    EXPECT_EQ(app.state().settings.get(), before) << args;
  }
  // Nothing was saved before in this test, so the file's absence shows that no refused record
  // reached the disk.
  EXPECT_FALSE(fs::exists(settings_file()));
}

// --- Small answers ------------------------------------------------------------------------------

TEST_F(BuiltinCommands, AppVersion) {
  // Answers are JSON texts, so a string keeps its quotes and a command without a value answers
  // null.
  EXPECT_EQ(call("app_version")->resolved(), R"("0.3.0")");
}

// The limit counts characters, not bytes: the letter used takes two bytes in UTF-8, so a limit of
// 300 bytes would keep only 150 of them. 300 letters pass whole and 301 lose one. An empty message
// still writes its line.
TEST_F(BuiltinCommands, LogEventKeepsTheFirst300Characters) {
  const struct {
    std::size_t letters;
    std::size_t logged;
  } cases[] = {{0, 0}, {1, 1}, {299, 299}, {300, 300}, {301, 300}, {1000, 300}};
  for (const auto& c : cases) {
    // Each case starts with an empty log folder, so the line found can only be its own.
    fs::remove_all(local());
    std::string msg;
    for (std::size_t i = 0; i < c.letters; ++i) msg += "ş";
    std::string logged;
    for (std::size_t i = 0; i < c.logged; ++i) logged += "ş";

    EXPECT_EQ(call("log_event", json{{"msg", msg}}.dump())->resolved(), "null") << c.letters;
    EXPECT_THAT(log_messages(local()), ElementsAre("web: " + logged)) << c.letters;
  }
}

TEST_F(BuiltinCommands, LogEventNeedsAText) {
  // No arguments at all, a number in place of the text, and a text under another name.
  for (std::string args : {"", R"({"msg": 5})", R"({"message": "x"})"}) {
    EXPECT_TRUE(call("log_event", args)->rejected().has_value()) << args;
  }
}

// --- The host object's members for a page's own window and the clipboard -----------------------

TEST_F(BuiltinCommands, PagesSizeAndHideTheirOwnWindowOnly) {
  // An assertion, because the calls below act on the window this one opens. The recorded calls are
  // then cleared, so that its creation does not count among those compared at the end.
  ASSERT_TRUE(call("open_quick", "", "main", "orvan-app://app/index.html")->resolved());
  platform.clear_calls();
  EXPECT_EQ(call("window.set_size", R"({"width": 720, "height": 96})", "quick",
                 "orvan-app://app/quick.html")
                ->resolved(),
            "null");
  EXPECT_EQ(call("window.hide", "", "quick", "orvan-app://app/quick.html")->resolved(), "null");
  EXPECT_EQ(call("window.start_drag", "", "quick", "orvan-app://app/quick.html")->resolved(),
            "null");
  // The window is the caller's, whatever the arguments say.
  EXPECT_EQ(call("window.hide", R"({"label": "main"})")->resolved(), "null");
  EXPECT_THAT(platform.calls(),
              ElementsAre("size quick 720x96", "hide quick", "drag quick", "hide settings"));
  // The last call named the main window in its arguments, yet it stays visible.
  EXPECT_TRUE(platform.window("main")->visible);
}

// Width and height must be whole numbers from 1 to 16384. The refused cases are zero, a negative,
// a fraction, one past the top, a missing member and a number given as text.
TEST_F(BuiltinCommands, WindowSizesOutsideTheBoundsAreRefused) {
  for (std::string args : {R"({"width": 0, "height": 96})", R"({"width": 720, "height": -1})",
                           R"({"width": 720.5, "height": 96})", R"({"width": 16385, "height": 9})",
                           R"({"width": 720})", R"({"width": "720", "height": 96})"}) {
    EXPECT_TRUE(call("window.set_size", args)->rejected().has_value()) << args;
  }
  EXPECT_EQ(call("window.set_size", R"({"width": 16384, "height": 1})")->resolved(), "null");
  // One recorded call, with both limits in it, shows that none of the refused sizes got as far as
  // the platform.
  EXPECT_THAT(platform.calls(), ElementsAre("size settings 16384x1"));
}

TEST_F(BuiltinCommands, ClipboardTakesTextAndReportsAFailure) {
  EXPECT_EQ(call("clipboard.write_text", R"({"text": "ğüş \"x\"\n"})")->resolved(), "null");
  EXPECT_EQ(platform.clipboard(), "ğüş \"x\"\n");
  EXPECT_TRUE(call("clipboard.write_text", R"({"text": 5})")->rejected().has_value());
  platform.fail_clipboard_with("pano yok");
  EXPECT_EQ(call("clipboard.write_text", R"({"text": "y"})")->rejected(), "pano yok");
  // A failed write leaves the earlier text in place, as does the refused number before it.
  EXPECT_EQ(platform.clipboard(), "ğüş \"x\"\n");
}

TEST_F(BuiltinCommands, ServicePagesReachNeitherWindowNorClipboard) {
  for (std::string command :
       {"window.set_size", "window.hide", "window.start_drag", "clipboard.write_text"}) {
    // One set of arguments serves all four commands and would be valid for each, so a refusal
    // comes from the access rules and not from a missing member.
    auto reply = from_service(command, R"({"width": 9, "height": 9, "text": "x"})");
    // Must be an assertion: the next line dereferences the rejection.
    ASSERT_TRUE(reply->rejected().has_value()) << command;
    EXPECT_THAT(*reply->rejected(), HasSubstr("not allowed"));
  }
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_EQ(platform.clipboard(), std::nullopt);
}

TEST_F(BuiltinCommands, AutostartSwitchesAndReportsFailures) {
  EXPECT_EQ(call("autostart.is_enabled")->resolved(), "false");
  EXPECT_EQ(call("autostart.enable")->resolved(), "null");
  EXPECT_EQ(call("autostart.is_enabled")->resolved(), "true");
  EXPECT_EQ(call("autostart.disable")->resolved(), "null");
  EXPECT_FALSE(platform.autostart());
  // From here each autostart call fails, the query included, and the platform's own text must
  // reach the caller unchanged.
  platform.fail_autostart_with("Permission denied");
  for (std::string command : {"autostart.is_enabled", "autostart.enable", "autostart.disable"}) {
    EXPECT_EQ(call(command)->rejected(), "Permission denied") << command;
  }
  // The failed enable must not have switched it on; it was off since the disable above.
  EXPECT_FALSE(platform.autostart());
  // The failure is lifted before the service page tries, otherwise a rejection could come from the
  // platform instead of the access rules.
  platform.fail_autostart_with(std::nullopt);
  platform.clear_calls();
  // Service pages cannot reach it.
  for (std::string command : {"autostart.is_enabled", "autostart.enable", "autostart.disable"}) {
    auto reply = from_service(command);
    ASSERT_TRUE(reply->rejected().has_value()) << command;
    EXPECT_THAT(*reply->rejected(), HasSubstr("not allowed"));
  }
  EXPECT_THAT(platform.calls(), IsEmpty());
}

// Reading takes the question away, so a second read finds nothing. The quotes inside it check that
// the answer is escaped as JSON.
TEST_F(BuiltinCommands, QuickPendingAnswersTheQuestionOnce) {
  app.state().pending_question.set("merhaba \"dünya\"");
  EXPECT_EQ(call("quick_pending")->resolved(), R"("merhaba \"dünya\"")");
  EXPECT_EQ(call("quick_pending")->resolved(), "null");
}

// --- Windows ------------------------------------------------------------------------------------

TEST_F(BuiltinCommands, OpenSettingsCreatesOnceThenShowsAgain) {
  EXPECT_EQ(call("open_settings")->resolved(), "null");
  // Creating is the only recorded call: a new window is not brought forward as well.
  EXPECT_THAT(platform.calls(), ElementsAre("create settings"));
  const auto* window = platform.window("settings");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->options.url, "orvan-app://app/settings.html");
  EXPECT_EQ(window->options.title, "Orvan Ayarları");
  EXPECT_EQ(window->options.width, 560);
  EXPECT_EQ(window->options.height, 640);
  EXPECT_FALSE(window->options.resizable);
  EXPECT_TRUE(window->options.centered);

  // Cleared so that only the second call counts. It comes from the service page, which may open
  // this window too, and must reuse the existing one.
  platform.clear_calls();
  EXPECT_EQ(from_service("open_settings")->resolved(), "null");
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward settings"));
  // Both calls are logged, the one that created the window and the one that showed it again.
  EXPECT_THAT(messages_starting("ayarlar penceresi"),
              ElementsAre("ayarlar penceresi", "ayarlar penceresi"));
}

TEST_F(BuiltinCommands, OpenSettingsReportsAFailedWindow) {
  platform.fail_create_with("pencere açılamadı");
  // The platform's reason is passed on as it is, and no half-made window stays behind.
  EXPECT_EQ(call("open_settings")->rejected(), "pencere açılamadı");
  EXPECT_FALSE(platform.window_exists("settings"));
}

TEST_F(BuiltinCommands, ShowMainBringsTheMainWindowUp) {
  platform.window("main")->visible = false;
  EXPECT_EQ(from_service("show_main")->resolved(), "null");
  // The recorded call ends in "restore" here, while navigate_main below brings the same window
  // forward without it.
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
}

TEST_F(BuiltinCommands, NavigateMainGoesToThePathOnTheServer) {
  EXPECT_EQ(call("navigate_main", R"({"path": "/studio"})")->resolved(), "null");
  EXPECT_THAT(platform.calls(),
              ElementsAre(R"(eval main window.location.assign("https://orvan.example/studio"))",
                          "bring_forward main"));
}

// --- Who may call -------------------------------------------------------------------------------

TEST_F(BuiltinCommands, ServicePagesReachOnlyTheRemoteSet) {
  EXPECT_EQ(from_service("app_version")->resolved(), R"("0.3.0")");
  EXPECT_TRUE(answer(from_service("get_settings")).is_object());
  EXPECT_EQ(from_service("log_event", R"({"msg": "x"})")->resolved(), "null");

  for (std::string command : {"set_settings", "navigate_main", "server_url"}) {
    // The arguments hold a record and a path, so that set_settings and navigate_main are not
    // turned away for lacking them.
    auto reply = from_service(command, R"({"settings": {}, "path": "/x"})");
    ASSERT_TRUE(reply->rejected().has_value()) << command;
    EXPECT_THAT(*reply->rejected(), HasSubstr(command));
  }
  // A refusal must also have no effect: no file saved and no script run in the main window.
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_THAT(platform.calls(), Not(Contains(HasSubstr("eval"))));

  // The same service page outside the main window reaches nothing.
  auto reply = call("get_settings", "", "quick", std::string(kServicePage));
  // get_settings was answered for this page in the main window above, so here only the window
  // label makes the difference.
  EXPECT_TRUE(reply->rejected().has_value());
}

// --- The command surface as a whole ---------------------------------------------------------

// A reply answered from another thread; wait() gives the rejection, if any.
class AwaitedReply : public platform::InvokeReply {
 public:
  // The resolved value is dropped, since the test using this asks only whether the name was known.
  void resolve(std::string) override { answer(std::nullopt); }
  void reject(std::string message) override { answer(std::move(message)); }
  std::optional<std::string> wait() {
    std::unique_lock lock(mutex_);
    // The condition covers an answer that arrived before the wait began, as well as a spurious
    // wake-up. The time limit keeps a command that never answers from hanging the whole run.
    answered_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
    return rejected_;
  }

 private:
  void answer(std::optional<std::string> rejected) {
    std::lock_guard lock(mutex_);
    // Message and flag change under one lock, so a waiter that sees the flag also sees the
    // message.
    rejected_ = std::move(rejected);
    done_ = true;
    answered_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable answered_;
  bool done_ = false;
  std::optional<std::string> rejected_;
};

// Every command the access rules grant is registered, or named here as not built yet; the
// list shrinks as the features arrive.
TEST_F(BuiltinCommands, EveryGrantedCommandIsRegisteredOrNotBuiltYet) {
  // The list binds in both directions: a name in it must still be unknown, so registering one of
  // these commands fails the test until its name is removed here.
  const std::set<std::string> not_built_yet = {
      // The notification service's channels, batches and listeners: no page uses them.
      "notification.check_permissions",
      "notification.show",
      "notification.batch",
      "notification.create_channel",
      "notification.delete_channel",
      "notification.list_channels",
      "notification.get_pending",
      "notification.get_active",
      "notification.cancel",
      "notification.remove_active",
      "notification.register_action_types",
      "notification.register_listener"};
  // The shell's twenty commands; the remote set adds the notification service's.
  std::set<std::string> granted = {
      "get_settings",   "set_settings",       "server_url",    "app_version",
      "open_settings",  "log_event",          "show_main",     "navigate_main",
      "set_badge",      "open_quick",         "close_quick",   "quick_submit",
      "quick_ask",      "quick_reply",        "quick_pending", "open_quick_session",
      "capture_screen", "screenshot_to_chat", "check_update",  "install_update"};
  for (auto command : access::remote_commands()) granted.emplace(command);
  // A set counts a name held by both lists once, so 36 means the twenty above and sixteen that
  // only the remote set brings. A change to the access rules that alters the total stops the test
  // here.
  ASSERT_EQ(granted.size(), 36u);

  // Answered later, from a worker task: the answer is awaited under a lock.
  const std::set<std::string> asynchronous = {"check_update", "install_update"};
  for (const auto& command : asynchronous) {
    auto reply = std::make_shared<AwaitedReply>();
    app.dispatch({"settings", std::string(kSettingsPage), command, "{}"}, reply);
    const auto rejected = reply->wait();
    // Other rejections are fine, for instance when an update check cannot succeed in a test; only
    // the unknown-command text counts.
    EXPECT_FALSE(rejected && rejected->starts_with("unknown command")) << command;
  }
  for (const auto& command : granted) {
    if (asynchronous.count(command)) continue;
    // A local page may call everything; only a name nobody registered is "unknown".
    // capture_screen answers from the thread that waits for the user.
    auto reply = StartedApp::call(command, R"({"msg": "x"})");
    // Waits before counting, because not every command has answered by the time the call returns.
    ASSERT_TRUE(reply->wait_answered()) << command;
    EXPECT_EQ(reply->answers(), 1) << command;
    const bool unknown = reply->rejected() && reply->rejected()->starts_with("unknown command");
    // The same arguments go to every command, so many may refuse them, which does not matter. The
    // comparison fails for a granted name that is unregistered and unlisted, and equally for a
    // listed one that has since been registered.
    EXPECT_EQ(unknown, not_built_yet.count(command) == 1) << command;
  }
}

}  // namespace
}  // namespace orvan
