/*
 * Drives App and run() against fakes that record window, shortcut and tray calls as plain text, so
 * that their order can be compared. The App tests build it on a RecordingPlatform, mostly call
 * setup(), clear what that recorded, then send a window event or the text of a second start and
 * read back calls and window states. The run() tests pass a FakeBackend, which gives up its
 * RecordingPlatform in start(); the loop body set on that platform plays the running program, and
 * the guard delivers the texts of later starts. Log and settings checks use folders under a
 * temporary directory.
 */
#include "app/app.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run.h"
#include "settings/settings.h"
#include "support/recording_platform.h"
#include "support/result.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using platform::EventVerdict;
using platform::WindowEventKind;
using test_support::error_of;
using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::write_file_text;
using testing::ElementsAre;
using testing::IsEmpty;

// Holds for default settings only, since the line carries the server address in use. A new version
// number or default address has to be changed here too.
constexpr std::string_view kStartLine = "başlatıldı v0.3.0 sunucu=https://orvan.example/desktop";

// Leaves setup() to each test, so that a test can first write a settings file, take the folders
// away or make window creation fail.
class AppSetup : public testing::Test {
 protected:
  // The members exist before this body runs, so App is built while the platform has no folders
  // yet. That works because the folders are looked up in setup() or later.
  AppSetup() {
    platform.set_roaming_dir(temp.path() / "roaming");
    platform.set_local_dir(temp.path() / "local");
  }
  // Gives the path only and creates nothing, so a test that does not write to it starts without
  // stored settings.
  fs::path settings_file() const {
    return temp.path() / "roaming" / "dev.orvan.desktop" / "settings.json";
  }

  // The order of these three matters: they are destroyed in reverse, so the app goes before the
  // platform it was built on, and the directory goes last.
  ScopedTempDir temp;
  RecordingPlatform platform;
  App app{platform};
};

TEST_F(AppSetup, LogsTheStartFirstAndCreatesTheMainWindow) {
  ASSERT_TRUE(app.setup().ok());

  // front() on an empty vector is undefined, hence the fatal check before it.
  const auto messages = log_messages(temp.path() / "local");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), kStartLine);

  // The whole list is compared in order: the window comes first, old grabs are dropped before the
  // three new ones are made, and the tray icon comes last. One extra or swapped call fails the
  // test.
  EXPECT_THAT(platform.calls(),
              ElementsAre("create main", "ungrab all", "grab Ctrl+Shift+E", "grab Ctrl+Shift+Space",
                          "grab Ctrl+Shift+S", "create tray orvan-tray"));
  const auto* main = platform.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->options.title, "Orvan");
  EXPECT_EQ(main->options.url, "orvan-app://app/index.html");
  EXPECT_EQ(main->options.width, 1200);
  EXPECT_EQ(main->options.height, 820);
  EXPECT_EQ(main->options.min_width, 900);
  EXPECT_EQ(main->options.min_height, 600);
  EXPECT_TRUE(main->options.resizable);
  EXPECT_TRUE(main->options.centered);
  EXPECT_TRUE(main->options.visible);
}

TEST_F(AppSetup, StartsFromTheStoredSettings) {
  // Written before setup(), which is where the file is read. Two fields are given; the rest, such
  // as badge, must keep their defaults.
  write_file_text(settings_file(),
                  R"({"server_url": "https://other.example/x", "close_to_tray": false})");
  ASSERT_TRUE(app.setup().ok());

  EXPECT_EQ(log_messages(temp.path() / "local").front(),
            "başlatıldı v0.3.0 sunucu=https://other.example/x");
  const Settings settings = app.state().settings.get();
  EXPECT_EQ(settings.server_url, "https://other.example/x");
  EXPECT_FALSE(settings.close_to_tray);
  EXPECT_TRUE(settings.badge);
}

TEST_F(AppSetup, StartsOnDefaultsWhenTheSettingsCannotBeRead) {
  // Three ways to be unreadable: text that is not JSON, valid JSON with a number where a string
  // belongs, and a directory standing where the file should be.
  const std::function<void(const fs::path&)> damage[] = {
      [](const fs::path& file) { write_file_text(file, "{not json"); },
      [](const fs::path& file) { write_file_text(file, R"({"server_url": 42})"); },
      [](const fs::path& file) { fs::create_directories(file); },
  };
  // Each case gets its own directory, platform and app, because a log or settings file left by one
  // case would show up in the next. The fixture's own app stays unused.
  for (std::size_t i = 0; i < std::size(damage); ++i) {
    ScopedTempDir dir;
    RecordingPlatform fresh;
    fresh.set_roaming_dir(dir.path() / "roaming");
    fresh.set_local_dir(dir.path() / "local");
    damage[i](dir.path() / "roaming" / "dev.orvan.desktop" / "settings.json");
    App fresh_app(fresh);

    EXPECT_TRUE(fresh_app.setup().ok()) << "case " << i;
    // The whole record is compared, so a file that fails on one field must not leave other fields
    // half taken over.
    EXPECT_EQ(fresh_app.state().settings.get(), Settings{}) << "case " << i;
    EXPECT_TRUE(fresh.window_exists("main")) << "case " << i;
    const auto messages = log_messages(dir.path() / "local");
    ASSERT_FALSE(messages.empty()) << "case " << i;
    EXPECT_EQ(messages.front(), kStartLine) << "case " << i;
  }
}

TEST_F(AppSetup, WorksWithoutAnyDataFolder) {
  // Replaces the folders given by the fixture's constructor, which is still in time because
  // setup() has not run.
  platform.set_roaming_dir(std::nullopt);
  platform.set_local_dir(std::nullopt);
  ASSERT_TRUE(app.setup().ok());
  EXPECT_EQ(app.state().settings.get(), Settings{});
  EXPECT_TRUE(platform.window_exists("main"));
  // Neither a log nor a settings file may turn up in the directory when the platform names no
  // folder.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(AppSetup, ReportsAFailedMainWindow) {
  // The platform's text must come out of setup() unchanged, because it is compared as a whole.
  platform.fail_create_with("no display");
  EXPECT_EQ(error_of(app.setup()), "no display");
  EXPECT_FALSE(platform.window_exists("main"));
}

// --- Closing windows ------------------------------------------------------------------------

TEST(AppWindowEvents, CloseRequestsFollowTheTrayRule) {
  // Each row is one event on one window, with the verdict and the exact calls expected. The
  // verdict and the calls are independent: "quick" losing focus is hidden and still gets Proceed,
  // while its close request is hidden and prevented. Rows that leave out the last value have a
  // panel.
  const struct {
    std::string label;
    WindowEventKind kind;
    bool close_to_tray;
    EventVerdict verdict;
    std::vector<std::string> calls;
    bool panel = true;  // a panel shows the tray icon
  } cases[] = {
      {"main", WindowEventKind::CloseRequested, true, EventVerdict::PreventClose, {"hide main"}},
      {"main", WindowEventKind::CloseRequested, false, EventVerdict::Proceed, {}},
      // Hidden with no icon to click, the window would be lost: it is minimised instead.
      {"main",
       WindowEventKind::CloseRequested,
       true,
       EventVerdict::PreventClose,
       {"minimise main"},
       false},
      {"main", WindowEventKind::CloseRequested, false, EventVerdict::Proceed, {}, false},
      {"quick",
       WindowEventKind::CloseRequested,
       true,
       EventVerdict::PreventClose,
       {"hide quick"},
       false},
      {"main", WindowEventKind::FocusLost, true, EventVerdict::Proceed, {}},
      {"main", WindowEventKind::Destroyed, true, EventVerdict::Proceed, {}},
      {"settings", WindowEventKind::CloseRequested, true, EventVerdict::Proceed, {}},
      {"settings", WindowEventKind::FocusLost, true, EventVerdict::Proceed, {}},
      {"other", WindowEventKind::CloseRequested, true, EventVerdict::Proceed, {}},
      // The palette is kept and only hidden, whatever the setting.
      {"quick", WindowEventKind::CloseRequested, false, EventVerdict::PreventClose, {"hide quick"}},
      {"quick", WindowEventKind::FocusLost, true, EventVerdict::Proceed, {"hide quick"}},
      {"quick", WindowEventKind::Destroyed, true, EventVerdict::Proceed, {}},
  };
  for (const auto& c : cases) {
    RecordingPlatform platform;
    App app(platform);
    ASSERT_TRUE(app.setup().ok());
    // Setup creates only "main", so the other labels need a window put in place before their state
    // can be checked.
    platform.add_window(c.label, /*visible=*/true, /*focused=*/true);
    Settings settings;
    settings.close_to_tray = c.close_to_tray;
    // Goes straight into the shared state, so the rule is tested without saving a file.
    app.state().settings.replace(settings);
    // Has to follow setup(), which creates the tray icon.
    platform.tray()->shown = c.panel;
    // Drops the calls from setup(), so that the comparison below sees the event's calls alone.
    platform.clear_calls();

    // Names the failing row; the flags print as 0 or 1, for example "main kind=... close_to_tray=1
    // panel=0".
    const auto trace = c.label + " kind=" + std::to_string(static_cast<int>(c.kind)) +
                       " close_to_tray=" + std::to_string(c.close_to_tray) +
                       " panel=" + std::to_string(c.panel);
    EXPECT_EQ(app.on_window_event({c.label, c.kind}), c.verdict) << trace;
    EXPECT_EQ(platform.calls(), c.calls) << trace;
    // The expected window state is derived from the expected call. For "minimise main", hidden is
    // false and minimised is true, so the window must still count as visible; with no calls both
    // are false and the window must be untouched.
    const bool hidden = !c.calls.empty() && c.calls.front().starts_with("hide");
    const bool minimised = !c.calls.empty() && c.calls.front().starts_with("minimise");
    EXPECT_EQ(platform.window(c.label)->visible, !hidden) << trace;
    EXPECT_EQ(platform.window(c.label)->minimized, minimised) << trace;
  }
}

TEST(AppWindowEvents, BeforeSetupTheMainWindowCloses) {
  RecordingPlatform platform;
  App app(platform);
  platform.add_window("main");
  // close_to_tray is true by default, yet the window may close: there is no tray icon before
  // setup() from which it could be brought back.
  EXPECT_EQ(app.on_window_event({"main", WindowEventKind::CloseRequested}), EventVerdict::Proceed);
  EXPECT_THAT(platform.calls(), IsEmpty());
}

// --- A second copy of the program -------------------------------------------------------------

TEST(AppSecondInstance, BringsTheMainWindowBack) {
  RecordingPlatform platform;
  App app(platform);
  ASSERT_TRUE(app.setup().ok());
  auto* main = platform.window("main");
  // Both states are set, so the call has to show the window and also undo the minimising.
  main->visible = false;
  main->minimized = true;
  platform.clear_calls();

  // The text is the working folder, the program and its arguments, joined by "|". "--any" is not a
  // link and changes nothing about what happens.
  app.on_second_instance("/home/ada|orvan-desktop|--any");
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->focused);
  EXPECT_FALSE(main->minimized);
}

TEST(AppSecondInstance, TheLaunchersTokenGoesToTheWindowItBringsForwardAndNoFurther) {
  RecordingPlatform platform;
  App app(platform);
  ASSERT_TRUE(app.setup().ok());
  platform.window("main")->visible = false;
  platform.clear_calls();

  // Without a link the main window itself comes forward, so it is the one that gets the token.
  app.on_second_instance("/home/ada|orvan-desktop|--activation-token=abc");
  // The palette, which a link brings forward instead of the main window.
  app.on_second_instance("/home/ada|orvan-desktop|orvan://quick|--activation-token=def");
  // A hand-over whose link brings nothing forward leaves its token unused, and the next
  // window shown without a hand-over does not get it.
  app.on_second_instance("/home/ada|orvan-desktop|orvan://toggle|--activation-token=ghi");
  // Has no token of its own, so a "ghi" kept from the call before would show up here.
  app.on_second_instance("/home/ada|orvan-desktop|orvan://toggle");

  // Keeps just the calls that put a window in front, since those can carry a token; creating a
  // window counts as well as bringing one forward.
  std::vector<std::string> forward;
  for (const auto& call : platform.calls()) {
    if (call.starts_with("bring_forward") || call.starts_with("create")) forward.push_back(call);
  }
  // Fatal, because the first two entries are read by index and the loop below needs at least one
  // more to check.
  ASSERT_GE(forward.size(), 3u) << testing::PrintToString(platform.calls());
  EXPECT_EQ(forward[0], "bring_forward main restore token=abc");
  EXPECT_EQ(forward[1], "create quick token=def");
  // From the third entry on no token may appear at all, neither the unused "ghi" nor a repeat of
  // "abc" or "def".
  for (std::size_t i = 2; i < forward.size(); ++i) {
    EXPECT_EQ(forward[i].find("token="), std::string::npos) << forward[i];
  }
}

TEST(AppSecondInstance, ALinkIsHandledBeforeTheMainWindowComesBack) {
  RecordingPlatform platform;
  App app(platform);
  ASSERT_TRUE(app.setup().ok());
  platform.window("main")->minimized = true;
  platform.clear_calls();

  app.on_second_instance("/home/ada|orvan-desktop|orvan://studio/1");
  // The link loads its page and brings the window forward without "restore"; the usual call with
  // "restore" follows, and that order is what is tested. The link's path replaces the one in the
  // server address: "/desktop" gives way to "/studio/1" and is not extended by it.
  EXPECT_THAT(platform.calls(),
              ElementsAre(R"(eval main window.location.assign("https://orvan.example/studio/1"))",
                          "bring_forward main", "bring_forward main restore"));
  EXPECT_FALSE(platform.window("main")->minimized);
}

TEST(AppSecondInstance, AnAskLinkBeforeThePaletteExistsWaitsForItsPage) {
  RecordingPlatform platform;
  App app(platform);
  ASSERT_TRUE(app.setup().ok());
  // The case depends on the palette not existing yet. With a palette already there, the text is
  // sent to it as an event, as the prefill test further down shows.
  ASSERT_EQ(platform.window("quick"), nullptr);
  platform.clear_calls();

  app.on_second_instance("/home/ada|orvan-desktop|orvan://quick?q=a+b&ask=1");
  ASSERT_NE(platform.window("quick"), nullptr);
  // The "+" in the query is decoded to a space. take() stands in for the page fetching its
  // question once it has loaded.
  EXPECT_EQ(app.state().pending_question.take(), "a b");
  // The palette is what the user asked for, so the main window must not be raised over it.
  for (const auto& call : platform.calls())
    EXPECT_FALSE(call.starts_with("bring_forward main")) << call;
}

TEST(AppSecondInstance, TheSettingsALinkOpenedStayInFront) {
  RecordingPlatform platform;
  App app(platform);
  ASSERT_TRUE(app.setup().ok());
  platform.clear_calls();

  app.on_second_instance("/home/ada|orvan-desktop|orvan://settings");
  // Proves that the link did open the window; otherwise the loop below would pass even if the link
  // had been ignored.
  ASSERT_NE(platform.window("settings"), nullptr);
  for (const auto& call : platform.calls())
    EXPECT_FALSE(call.starts_with("bring_forward main")) << call;
}

TEST_F(AppSetup, EachSecondStartIsLoggedWithItsArgumentCount) {
  ASSERT_TRUE(app.setup().ok());
  // What setup itself logged (the start line, the shortcuts) comes first.
  const auto setup_lines = log_messages(temp.path() / "local").size();
  // The count leaves out the folder and the program, so this text has one argument, the link, and
  // "a|b|c" further down makes three. An empty text must be accepted and counts as zero.
  app.on_second_instance("/home/ada|orvan-desktop|orvan://studio/1");
  app.on_second_instance("/home/ada|orvan-desktop");
  app.on_second_instance("/home/ada|orvan-desktop|a|b|c");
  app.on_second_instance("");
  // The launcher's token is no argument of the user's.
  app.on_second_instance("/home/ada|orvan-desktop|--activation-token=t");
  auto messages = log_messages(temp.path() / "local");
  // Relies on the log only growing, so that the first setup_lines entries are still those of
  // setup(). The cast is there because iterator offsets are signed and size() is not.
  messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(setup_lines));
  // The count is logged before the link is handled, so the link's own line comes second.
  EXPECT_THAT(messages,
              ElementsAre("ikinci başlatma: 1 argüman", "derin bağlantı: orvan://studio/1",
                          "ikinci başlatma: 0 argüman", "ikinci başlatma: 3 argüman",
                          "ikinci başlatma: 0 argüman", "ikinci başlatma: 0 argüman"));
}

TEST(AppSecondInstance, DoesNothingWithoutTheMainWindow) {
  RecordingPlatform platform;
  App app(platform);
  ASSERT_TRUE(app.setup().ok());
  // Removed after setup(), as if the window had been destroyed while the program kept running.
  platform.remove_window("main");
  platform.clear_calls();

  app.on_second_instance("/home/ada|orvan-desktop");
  // Bringing a missing window forward does nothing; nothing else is asked for.
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
  EXPECT_EQ(platform.window("main"), nullptr);
}

TEST(AppSecondInstance, LinksFillThePaletteOrTheChatBoxButNeverAskOrSend) {
  // Start of the script that fills the chat box; each row adds the text and the closing part. The
  // second argument of prefill must be false even when the link says send=1.
  const std::string fill_chat =
      "eval main (window.__orvanDesktop && window.__orvanDesktop.prefill(";
  const struct {
    std::string link;
    std::string filled;  // the call that puts the text in place
  } cases[] = {
      {"orvan://quick?q=a+b&send=1", fill_chat + R"("a b", false)) || false)"},
      {"orvan://quick?q=x", fill_chat + R"("x", false)) || false)"},
      {"orvan://quick?q=x&send=1&ask=1", R"(emit quick quick-prefill {"ask":false,"text":"x"})"},
  };
  for (const auto& c : cases) {
    RecordingPlatform platform;
    App app(platform);
    ASSERT_TRUE(app.setup().ok());
    // A hidden palette exists, so the text with ask=1 goes to it at once and does not wait as a
    // pending question.
    platform.add_window("quick", false);
    platform.clear_calls();
    app.on_second_instance("/home/ada|orvan-desktop|" + c.link);
    EXPECT_THAT(platform.calls(), testing::Contains(c.filled)) << c.link;
    // Looks at the raw text of every call: a "true" anywhere would mean that a flag from the link
    // had got through.
    for (const auto& call : platform.calls()) {
      EXPECT_THAT(call, testing::Not(testing::HasSubstr("true"))) << c.link;
    }
  }
}

// --- Links the program was started with ----------------------------------------------------------

TEST_F(AppSetup, StartLinksWaitOnTheLoopAndAreThenHandledInOrder) {
  ASSERT_TRUE(
      app.setup({"/usr/bin/orvan-desktop", "--x", "orvan://settings", "orvan://studio/1"}).ok());
  // The link must not have been handled inside setup() itself.
  EXPECT_EQ(platform.window("settings"), nullptr);
  // One task carries both links, which is what keeps them in the order they were given. "--x" is
  // not a link and is passed over.
  EXPECT_THAT(platform.delayed_task_delays(), ElementsAre(std::chrono::milliseconds(1500)));
  platform.clear_calls();
  EXPECT_EQ(platform.run_delayed_tasks(), 1u);
  EXPECT_THAT(platform.calls(),
              ElementsAre("create settings",
                          R"(eval main window.location.assign("https://orvan.example/studio/1"))",
                          "bring_forward main"));
}

TEST_F(AppSetup, WithoutStartLinksNothingWaits) {
  // Begins with the same letters but has another scheme, so it is not taken for a link and no task
  // is queued.
  ASSERT_TRUE(app.setup({"/usr/bin/orvan-desktop", "--x", "orvan-other://settings"}).ok());
  EXPECT_THAT(platform.delayed_task_delays(), IsEmpty());
}

// The task outlives the app (as a timer outlives a loop that has ended); on the heap, so that
// the sanitizer build reports a task that reaches into the app all the same.
TEST(AppStartLinks, AShellEndingBeforeTheDelayLeavesThemUnhandled) {
  RecordingPlatform platform;
  auto app = std::make_unique<App>(platform);
  ASSERT_TRUE(app->setup({"orvan-desktop", "orvan://settings"}).ok());
  // Destroys the app while its task is still queued on the platform, which lives on.
  app.reset();
  platform.clear_calls();
  // The task does run, hence the count of 1, but it has to notice that the app is gone and make no
  // calls.
  EXPECT_EQ(platform.run_delayed_tasks(), 1u);
  EXPECT_THAT(platform.calls(), IsEmpty());
}

// --- Process start -----------------------------------------------------------------------------

class FakeGuard : public platform::InstanceGuard {
 public:
  // Keeps one handler; a later one replaces it.
  void set_message_handler(std::function<void(std::string)> handler) override {
    handler_ = std::move(handler);
  }
  // Plays the part of a second start. A text that arrives before a handler is set is dropped.
  void deliver(std::string text) {
    if (handler_) handler_(std::move(text));
  }

 private:
  std::function<void(std::string)> handler_;
};

// Records what run() passes in and lets a test choose the outcome: another instance, a launcher
// token, or a start that fails. It serves one run(), since start() gives the platform away.
class FakeBackend : public platform::Backend {
 public:
  std::unique_ptr<platform::InstanceGuard> claim_single_instance(
      const platform::SingleInstanceOptions& options) override {
    claimed_identifier = options.identifier;
    claimed_tag = options.tag;
    claimed_message = options.message;
    // A null guard tells run() that another instance has taken over; the claim is recorded first,
    // so tests can still read the message.
    if (other_instance) return nullptr;
    auto guard = std::make_unique<FakeGuard>();
    // run() owns the guard; the pointer kept here merely watches it.
    live_guard = guard.get();
    return guard;
  }
  std::string activation_token() const override { return token; }
  Result<std::unique_ptr<platform::Platform>> start(platform::StartOptions options) override {
    started = true;
    start_options = std::move(options);
    // An emptied platform_to_start makes the start fail. The options are stored before this check,
    // so they can be read after a failure too.
    if (!platform_to_start) return error("no display");
    // Moving empties platform_to_start, so a second start() would end in "no display".
    return std::unique_ptr<platform::Platform>(std::move(platform_to_start));
  }

  bool other_instance = false;
  std::string token;
  // Declared before the raw pointer below, which copies its address. Moving the ownership does not
  // change that address, so tests can set the platform up through the pointer until the owner
  // destroys it.
  std::unique_ptr<RecordingPlatform> platform_to_start = std::make_unique<RecordingPlatform>();
  RecordingPlatform* platform = platform_to_start.get();
  // Valid only while run() is running.
  FakeGuard* live_guard = nullptr;
  std::string claimed_identifier;
  std::uint32_t claimed_tag = 0;
  std::string claimed_message;
  bool started = false;
  platform::StartOptions start_options;
};

const std::vector<std::string> kArgs = {"/usr/bin/orvan-desktop", "orvan://studio/1"};

TEST(Run, EndsQuietlyWhenAnotherInstanceTakesOver) {
  FakeBackend backend;
  backend.other_instance = true;
  EXPECT_EQ(run(backend, "/home/ada", kArgs), 0);
  EXPECT_EQ(backend.claimed_identifier, "dev.orvan.desktop");
  EXPECT_EQ(backend.claimed_tag, 1542u);
  // The folder goes first, then the full argument list, including the program; this is the text
  // that on_second_instance() gets in the running copy.
  EXPECT_EQ(backend.claimed_message, "/home/ada|/usr/bin/orvan-desktop|orvan://studio/1");
  EXPECT_FALSE(backend.started);
}

TEST(Run, HandsTheLaunchersActivationTokenOver) {
  FakeBackend backend;
  backend.other_instance = true;
  backend.token = "kwin-4711_TIME123";
  EXPECT_EQ(run(backend, "/home/ada", kArgs), 0);
  // The token travels as one more argument at the end, in the form that on_second_instance() takes
  // out again and does not count.
  EXPECT_EQ(
      backend.claimed_message,
      "/home/ada|/usr/bin/orvan-desktop|orvan://studio/1|--activation-token=kwin-4711_TIME123");
}

TEST(Run, FailsWhenTheBackendDoesNotStart) {
  FakeBackend backend;
  // With no platform left, start() returns its error and run() must turn that into exit code 1.
  backend.platform_to_start.reset();
  EXPECT_EQ(run(backend, "/home/ada", kArgs), 1);
}

TEST(Run, FailsWhenSetupFails) {
  FakeBackend backend;
  bool looped = false;
  backend.platform->fail_create_with("no display");
  // The loop must not begin once setup() has failed, or the program would run without its main
  // window.
  backend.platform->set_loop_body([&](RecordingPlatform&) { looped = true; });
  EXPECT_EQ(run(backend, "/home/ada", kArgs), 1);
  EXPECT_FALSE(looped);
}

TEST(Run, ConnectsCommandsWindowEventsAndHandOverToTheApp) {
  FakeBackend backend;
  bool looped = false;
  // A failed ASSERT inside leaves just the lambda and skips p.exit(3), so the outer checks on the
  // exit code and on looped are needed as well.
  backend.platform->set_loop_body([&](RecordingPlatform& p) {
    looped = true;
    ASSERT_TRUE(p.window_exists("main"));

    // Label, page address, command and arguments go in this order. The answer is JSON, so the
    // version comes back with its quotes.
    auto reply =
        p.simulate_invoke({"settings", "orvan-app://app/settings.html", "app_version", ""});
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->resolved(), "\"0.3.0\"");
    // The right window label is not enough: a page from an unrelated address is refused even in
    // "main".
    reply = p.simulate_invoke({"main", "https://evil.example/", "app_version", ""});
    EXPECT_TRUE(reply->rejected().has_value());

    EXPECT_EQ(p.simulate_window_event("main", WindowEventKind::CloseRequested),
              EventVerdict::PreventClose);
    EXPECT_FALSE(p.window("main")->visible);

    // Checked inside the loop because the guard belongs to run() and is gone once that returns.
    ASSERT_NE(backend.live_guard, nullptr);
    // The window was hidden by the close request above, so its being visible again shows that the
    // guard's handler reaches the app.
    backend.live_guard->deliver("/home/ada|orvan-desktop");
    EXPECT_TRUE(p.window("main")->visible);

    p.exit(3);
  });
  EXPECT_EQ(run(backend, "/home/ada", kArgs), 3);
  EXPECT_TRUE(looped);
}

TEST(Run, TellsTheBackendWhoItServesAndWhereItsPagesAre) {
  FakeBackend backend;
  // The loop body has to ask for the exit itself; the code it gives becomes the result of run().
  backend.platform->set_loop_body([](RecordingPlatform& p) { p.exit(0); });
  ASSERT_EQ(run(backend, "/home/ada", kArgs), 0);

  const auto& options = backend.start_options;
  EXPECT_EQ(options.app_id, "dev.orvan.desktop");
  EXPECT_EQ(options.program_name, "orvan-desktop");
  EXPECT_EQ(options.display_name, "Orvan Desktop");
  EXPECT_EQ(options.icon.size, 16);
  // Four bytes for each pixel: 16 x 16 x 4 = 1024.
  EXPECT_EQ(options.icon.rgba.size(), 1024u);
  EXPECT_EQ(options.local_scheme.scheme, "orvan-app");
  EXPECT_EQ(options.local_scheme.host, "app");

  // The embedded pages, restored from the build.
  for (std::string page : {"index.html", "quick.html", "settings.html"}) {
    auto file = platform::serve_local(options.local_scheme, "GET", "orvan-app://app/" + page);
    ASSERT_TRUE(file.ok()) << page << ": " << file.error();
    EXPECT_EQ(file->mime, "text/html; charset=utf-8") << page;
    EXPECT_THAT(file->body, testing::HasSubstr("<html")) << page;
  }
  // A name that is not embedded must give an error, not an empty page.
  EXPECT_EQ(error_of(platform::serve_local(options.local_scheme, "GET", "orvan-app://app/x.html")),
            "not found");
}

}  // namespace
}  // namespace orvan
