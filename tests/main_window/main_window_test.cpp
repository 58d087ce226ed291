/*
 * Pins down the main window's behaviour without a display, partly through pure functions checked
 * against tables (target address, verdict on a navigation, first size, script literal) and partly
 * through MainWindow driven on a RecordingPlatform. The window tests share one pattern: set up the
 * window and the settings store, clear the recorded calls, run one operation, then compare the
 * recorded text or the window's state. The calls have to be cleared just before the step under
 * test, because setup and earlier steps are recorded in the same list. Settings changed in the
 * store after the window was built must still reach it, and several tests depend on that.
 */
#include "main_window/main_window.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/page_script.h"
#include "settings/store.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan {
namespace {

using host::js_string_literal;
using main_window::MainWindow;
using main_window::navigation_target;
using test_support::RecordingPlatform;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// --- Where navigation goes --------------------------------------------------------------

struct TargetCase {
  // The stored address as a user may have entered it; rows without a scheme exercise the fallback
  // that joins text instead of resolving a URL.
  std::string_view server_url;
  std::string_view path;
  // Compared as an exact string, so percent-encoding, a lone trailing "#" and a kept slash all
  // count.
  std::string_view target;
};

// The path replaces the address's whole path rather than being resolved against it: "/desktop"
// plus "studio" gives "/studio". In the text fallback the path is appended instead, with the
// slashes on both sides of the joint reduced to one: "orvan.example/desktop//" and "/studio" give
// "orvan.example/desktop/studio". An empty path skips both, which is why the same address then
// keeps its two slashes.
TEST(NavigationTarget, ReplacesThePathOfTheServerAddress) {
  const TargetCase cases[] = {
      {"https://orvan.example/desktop", "/studio", "https://orvan.example/studio"},
      {"https://orvan.example/desktop/", "/studio", "https://orvan.example/studio"},
      {"https://orvan.example/desktop", "studio", "https://orvan.example/studio"},
      {"http://127.0.0.1:48160/", "/studio/2", "http://127.0.0.1:48160/studio/2"},
      // Nothing after the slashes: the stored address as it is.
      {"https://orvan.example/desktop", "", "https://orvan.example/desktop"},
      {"https://orvan.example/desktop", "///", "https://orvan.example/desktop"},
      {"orvan.example/desktop//", "", "orvan.example/desktop//"},
      // Leading slashes never turn the path into another host.
      {"https://orvan.example/desktop", "//evil.example/x", "https://orvan.example/evil.example/x"},
      // The fragment comes from the path when it has one, else stays.
      {"https://orvan.example/desktop", "/#session=abc", "https://orvan.example/#session=abc"},
      {"https://orvan.example/desktop#top", "/studio", "https://orvan.example/studio#top"},
      {"https://orvan.example/desktop#top", "/studio#chat", "https://orvan.example/studio#chat"},
      // Everything after the first "#" is the fragment, even when empty or starting with "#".
      {"https://orvan.example/desktop", "/studio#", "https://orvan.example/studio#"},
      {"https://orvan.example/desktop#top", "/studio#", "https://orvan.example/studio#"},
      {"https://orvan.example/desktop", "/a##x", "https://orvan.example/a##x"},
      {"https://orvan.example/desktop", "/#", "https://orvan.example/#"},
      // The query of the server address stays.
      {"https://orvan.example/desktop?t=1", "/studio", "https://orvan.example/studio?t=1"},
      {"https://orvan.example/desktop?t=1", "/#x", "https://orvan.example/?t=1#x"},
      // A "?" in the path is part of the path, not a query.
      {"https://orvan.example/desktop", "/a?b=1", "https://orvan.example/a%3Fb=1"},
      {"https://orvan.example/desktop", "/my studio", "https://orvan.example/my%20studio"},
      {"https://orvan.example/desktop", "/çay", "https://orvan.example/%C3%A7ay"},
      // An address that does not parse is joined as text.
      {"orvan.example/desktop//", "/studio", "orvan.example/desktop/studio"},
      {"orvan.example/desktop", "studio", "orvan.example/desktop/studio"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_target(c.server_url, c.path), c.target)
        << "server_url=\"" << c.server_url << "\" path=\"" << c.path << "\"";
  }
}

// --- Where pages may lead the main window ------------------------------------------------

using platform::NavigationVerdict;

// One navigation: the page that asks, the address it wants and the expected answer. The configured
// server address is not part of a row, as the whole table runs with kSelfHosted.
struct VerdictCase {
  std::string_view from;
  std::string_view to;
  NavigationVerdict verdict;
};

// The host and port are repeated in the rows below, so changing them here means changing those
// rows too. The explicit port matters: the same host without it, or with 8444, has to count as
// another origin.
constexpr std::string_view kSelfHosted = "https://sohbet.kurum.example:8443/desktop";

TEST(NavigationVerdict, TheServiceStaysOtherWebAddressesGoOutAndTheRestIsRefused) {
  constexpr auto Allow = NavigationVerdict::Allow;
  constexpr auto Refuse = NavigationVerdict::Refuse;
  constexpr auto Outside = NavigationVerdict::OpenOutside;
  const VerdictCase cases[] = {
      // The shell's own pages lead anywhere: the start page hands over to the service.
      {"orvan-app://app/index.html", "https://sohbet.kurum.example:8443/desktop", Allow},
      {"orvan-app://app/index.html", "https://elsewhere.example/", Allow},
      {"orvan-app://app/error.html?adres=x", "http://127.0.0.1:48160/", Allow},
      // The service's origins: the remote grant's patterns…
      {"https://orvan.example/desktop", "https://orvan.example/studio", Allow},
      {"https://orvan.example/desktop", "https://api.orvan.example/", Allow},
      {"https://orvan.example/desktop", "https://chat.orvan.example/x", Allow},
      {"http://127.0.0.1:48160/", "http://127.0.0.1:48160/studio?x=1", Allow},
      {"http://localhost:8787/", "http://localhost:8787/a", Allow},
      // …the configured server address's origin, and the local fallback.
      {"https://sohbet.kurum.example:8443/desktop", "https://sohbet.kurum.example:8443/studio",
       Allow},
      {"https://sohbet.kurum.example:8443/", "http://127.0.0.1:48160/", Allow},
      // Other web addresses go to the default browser, from any page but the shell's own.
      {"https://orvan.example/desktop", "https://elsewhere.example/page", Outside},
      {"https://orvan.example/desktop", "http://orvan.example/desktop", Outside},
      {"https://orvan.example/desktop", "https://orvan.example.evil.example/", Outside},
      {"https://orvan.example/desktop", "https://sohbet.kurum.example/desktop", Outside},
      {"https://orvan.example/desktop", "https://sohbet.kurum.example:8444/", Outside},
      {"http://127.0.0.1:48160/", "http://127.0.0.1:48161/", Outside},
      {"", "https://elsewhere.example/", Outside},
      {"about:blank", "https://elsewhere.example/", Outside},
      // Nothing else leaves the shell, and nothing else is shown in it.
      {"https://orvan.example/desktop", "orvan-app://app/index.html", Refuse},
      {"https://orvan.example/desktop", "file:///etc/passwd", Refuse},
      {"https://orvan.example/desktop", "javascript:alert(1)", Refuse},
      {"https://orvan.example/desktop", "data:text/html,<p>x</p>", Refuse},
      {"https://orvan.example/desktop", "mailto:a@orvan.example", Refuse},
      {"https://orvan.example/desktop", "orvan://open", Refuse},
      {"https://orvan.example/desktop", "about:config", Refuse},
      // Empty documents, which frames start with.
      {"https://orvan.example/desktop", "about:blank", Allow},
      {"https://orvan.example/desktop", "about:srcdoc", Allow},
      {"https://orvan.example/desktop", "not an address", Refuse},
  };
  for (const auto& c : cases) {
    // A request for a new window must get the same verdict as one in place, so each row runs both
    // ways.
    for (bool new_window : {false, true}) {
      platform::NavigationRequest request{std::string(c.from), std::string(c.to), new_window};
      EXPECT_EQ(main_window::navigation_verdict(request, kSelfHosted), c.verdict)
          << c.from << " -> " << c.to << (new_window ? " (new window)" : "");
    }
  }
}

// The request goes from the service to a host that is allowed just when the configured address
// contributes its origin. An empty address and one without a scheme contribute nothing, so the
// target opens outside; the third address is the counter-check that proves the request can be
// allowed at all.
TEST(NavigationVerdict, AServerAddressThatIsNoURLAddsNoOrigin) {
  const platform::NavigationRequest request{"https://orvan.example/desktop",
                                            "https://kurum.example/", false};
  for (std::string_view server_url : {"", "kurum.example", "https://kurum.example/"}) {
    EXPECT_EQ(main_window::navigation_verdict(request, server_url),
              server_url == "https://kurum.example/" ? NavigationVerdict::Allow
                                                     : NavigationVerdict::OpenOutside)
        << server_url;
  }
}

TEST(JsStringLiteral, EscapesAsJsonAndKeepsOtherCharacters) {
  const struct {
    std::string_view text;
    std::string_view literal;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"line\nnext", R"("line\nnext")"},
      {std::string_view("\x01", 1), R"("\u0001")"},
      {"çalışma ☕", "\"çalışma ☕\""},
      {"\xff", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

// --- Window operations ------------------------------------------------------------------

class MainWindowOps : public testing::Test {
 protected:
  // Declared before ops, which is built from the platform and the store: members are constructed
  // in this order and destroyed in reverse, so both outlive the window object.
  RecordingPlatform platform;
  settings::Store store{Settings{}};
  MainWindow ops{platform, store};
};

// The expected sizes fit nine tenths of the work area in logical pixels, capped at 1200×820 and
// raised to at least 900×600. For 1366×738 the width would be 1229 and is capped to 1200, while
// the height is 664. At scale 2, 2560×1600 counts as 1280×800 and gives 1152×720. The row with
// 2147483647 guards the arithmetic: scaling such a value in 32-bit integers could overflow before
// the cap applies.
TEST(FirstSize, TheDefaultWhereItFitsLessOnSmallScreensNeverBelowTheMinimum) {
  using main_window::first_size;
  using main_window::WindowSize;
  using platform::Monitor;
  const struct {
    std::string_view name;
    std::vector<Monitor> monitors;
    WindowSize size;
  } cases[] = {
      {"no monitor known", {}, {1200, 820}},
      {"a large screen", {{{0, 0, 1920, 1050}, true}}, {1200, 820}},
      {"a laptop's 1366×768 less its panel", {{{0, 0, 1366, 738}, true}}, {1200, 664}},
      {"1280×800", {{{0, 0, 1280, 800}, true}}, {1152, 720}},
      {"the primary counts, not the first",
       {{{0, 0, 800, 600}}, {{800, 0, 1280, 800}, true}},
       {1152, 720}},
      {"without a primary, the first", {{{0, 0, 1280, 800}}, {{1280, 0, 1920, 1080}}}, {1152, 720}},
      {"scaled twice: logical pixels", {{{0, 0, 2560, 1600}, true, 2}}, {1152, 720}},
      {"smaller than the minimum", {{{0, 0, 800, 480}, true}}, {900, 600}},
      {"an empty work area", {{{0, 0, 0, 0}, true}}, {900, 600}},
      {"a work area beyond any screen", {{{0, 0, 2147483647, 2147483647}, true}}, {1200, 820}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_size(c.monitors), c.size) << c.name;
}

// Showing, restoring and focusing reach the platform as one call, and its "restore" part
// distinguishes it from the plain "bring_forward main" that navigate makes.
TEST_F(MainWindowOps, ShowMainShowsUnminimizesAndFocusesInThatOrder) {
  auto& main = platform.add_window("main", /*visible=*/false, /*focused=*/false);
  main.minimized = true;
  ops.show();
  EXPECT_THAT(platform.calls(), ElementsAre("bring_forward main restore"));
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  EXPECT_FALSE(main.minimized);
}

// Visible but unfocused means the window may be behind others, so toggling raises it rather than
// hiding it. The invisible but focused row makes sure focus alone is not taken as a reason to
// hide.
TEST_F(MainWindowOps, ToggleMainHidesOnlyAVisibleFocusedWindow) {
  const std::vector<std::string> show_path = {"bring_forward main restore"};
  const struct {
    bool visible;
    bool focused;
    std::vector<std::string> calls;
  } cases[] = {
      {true, true, {"hide main"}},
      {true, false, show_path},
      {false, false, show_path},
      {false, true, show_path},
  };
  for (const auto& c : cases) {
    platform.clear_calls();
    // Sets the window's state anew for each row, so the result of the previous toggle does not
    // leak into the next.
    auto& main = platform.add_window("main", c.visible, c.focused);
    ops.toggle();
    EXPECT_EQ(platform.calls(), c.calls) << "visible=" << c.visible << " focused=" << c.focused;
    // Both flags end up equal in every row: hiding clears them both, and the show path sets them
    // both, whatever they were before.
    const bool hidden = c.visible && c.focused;
    EXPECT_EQ(main.visible, !hidden);
    EXPECT_EQ(main.focused, !hidden);
  }
}

// The second toggle relies on the state the first one left: a hidden window no longer counts as
// visible and focused, so it takes the show path.
TEST_F(MainWindowOps, ToggleMainTwiceBringsTheWindowBack) {
  auto& main = platform.add_window("main", true, true);
  ops.toggle();
  EXPECT_FALSE(main.visible);
  ops.toggle();
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
}

// Rules out a hide call and a window appearing from nowhere; other recorded calls are not
// restricted here.
TEST_F(MainWindowOps, ToggleMainWithoutAWindowChangesNothing) {
  ops.toggle();
  EXPECT_THAT(platform.calls(), Not(Contains("hide main")));
  EXPECT_FALSE(platform.window_exists("main"));
}

// --- navigate_main -----------------------------------------------------------------------

class NavigateMain : public MainWindowOps {
 protected:
  // Creates the window through MainWindow itself rather than add_window, so that its options, the
  // navigation policy among them, are filled in. A failed ASSERT here keeps the test body from
  // running, and clearing the calls drops those made by the creation.
  void SetUp() override {
    ASSERT_TRUE(ops.create("", {}).ok());
    platform.clear_calls();
  }
  // Replaces the settings as a whole, so everything but the server address returns to its default.
  // The window object is not told; it has to read the store when it needs the address.
  void use_server(std::string server_url) {
    Settings settings;
    settings.server_url = std::move(server_url);
    store.replace(settings);
  }
};

// The script comes before the window is brought forward, and ElementsAre also fails on any extra
// call. The last row is the reason for the escaping: the quotation marks in the path arrive as \"
// and stay inside the string literal, so alert(1) remains text of the address and does not become
// a statement.
TEST_F(NavigateMain, AssignsTheTargetThenShowsAndFocuses) {
  const struct {
    std::string server_url;
    std::string path;
    std::string script;
  } cases[] = {
      {"https://orvan.example/desktop", "/studio",
       R"(window.location.assign("https://orvan.example/studio"))"},
      {"https://orvan.example/desktop", "",
       R"(window.location.assign("https://orvan.example/desktop"))"},
      {"https://orvan.example/desktop", "/x#a\\b",
       R"(window.location.assign("https://orvan.example/x#a\\b"))"},
      // Kept as text by the URL rules, so quotation mark, backslash and letters reach the
      // script as they are, JSON-escaped.
      {"orvan.example/desktop", "/a\"b\\c/çay",
       R"(window.location.assign("orvan.example/desktop/a\"b\\c/çay"))"},
      {"orvan.example/desktop", "/\");alert(1);(\"",
       R"(window.location.assign("orvan.example/desktop/\");alert(1);(\""))"},
  };
  for (const auto& c : cases) {
    platform.clear_calls();
    use_server(c.server_url);
    ops.navigate(c.path);
    EXPECT_THAT(platform.calls(), ElementsAre("eval main " + c.script, "bring_forward main"))
        << "server_url=" << c.server_url << " path=" << c.path;
  }
}

// The policy is fetched once, before either change of settings, and the same function object must
// then answer differently. A policy that captured the address at creation would fail on one of the
// two expectations.
TEST_F(NavigateMain, TheWindowAsksTheVerdictWithTheServerAddressOfTheMoment) {
  const auto& policy = platform.window("main")->options.navigation_policy;
  ASSERT_TRUE(policy);
  const platform::NavigationRequest request{"https://orvan.example/desktop",
                                            "https://kurum.example/studio", false};
  use_server("https://orvan.example/desktop");
  EXPECT_EQ(policy(request), NavigationVerdict::OpenOutside);
  use_server("https://kurum.example/desktop");
  EXPECT_EQ(policy(request), NavigationVerdict::Allow);
}

// Without a window neither the script nor the bring_forward call may be made, and navigate must
// not create a window either.
TEST_F(NavigateMain, DoesNothingWithoutTheMainWindow) {
  platform.remove_window("main");
  ops.navigate("/studio");
  EXPECT_THAT(platform.calls(), IsEmpty());
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// One window object goes through all the steps, so each expectation depends on the page before it.
// Calls are made when the shown origin changes: a second page of giris.kurum.example adds none,
// port 48170 counts as a new origin, and returning to the service removes the bar and restores the
// title once. The origin bar is updated before the title.
TEST(MainWindowPages, APageOutsideTheServiceIsShownWithItsOriginUntilTheServiceComesBack) {
  test_support::RecordingPlatform platform;
  Settings settings;
  settings.server_url = "http://127.0.0.1:48160/";
  settings::Store store{settings};
  main_window::MainWindow main{platform, store};
  // Declared before the log that writes into it, so the directory is destroyed after the log.
  test_support::ScopedTempDir local;
  const Log log(local.path());
  platform.add_window("main", true, true);
  const struct {
    std::string_view address;
    std::vector<std::string> calls;
  } steps[] = {
      {"orvan-app://app/index.html", {}},
      {"http://127.0.0.1:48160/", {}},
      {"https://giris.kurum.example/oauth",
       {"origin bar main Orvan dışı sayfa: giris.kurum.example (secure)",
        "title main Orvan — giris.kurum.example"}},
      {"https://giris.kurum.example/onay", {}},
      {"http://127.0.0.1:48170/x",
       {"origin bar main Orvan dışı sayfa, bağlantı şifresiz: 127.0.0.1:48170",
        "title main Orvan — 127.0.0.1:48170"}},
      {"http://127.0.0.1:48160/giris-tamam", {"origin bar main none", "title main Orvan"}},
      {"http://127.0.0.1:48160/", {}},
  };
  for (const auto& step : steps) {
    platform.clear_calls();
    main.page_committed(step.address, log);
    EXPECT_EQ(platform.calls(), step.calls) << step.address;
  }
  // Seven commits leave two messages: one for each change to an outside origin, none for the
  // repeated page or for the return to the service.
  EXPECT_THAT(test_support::log_messages(local.path()),
              ElementsAre("hizmet dışı sayfa gösteriliyor: giris.kurum.example",
                          "hizmet dışı sayfa gösteriliyor: 127.0.0.1:48170"));
}

// The same origin is shown first as the service and then as an outside page, so the origin alone
// cannot decide; the function given to the constructor can overrule it for one address. The bar
// disappears again once a page it does not match is committed.
TEST(MainWindowPages, APageOfTheServiceWithheldItsGrantIsShownWithItsOrigin) {
  test_support::RecordingPlatform platform;
  Settings settings;
  settings.server_url = "http://127.0.0.1:48160/";
  settings::Store store{settings};
  main_window::MainWindow main{platform, store, {}, [](std::string_view address) {
                                 return address.starts_with("http://127.0.0.1:48160/yabanci");
                               }};
  test_support::ScopedTempDir local;
  const Log log(local.path());
  platform.add_window("main", true, true);
  const struct {
    std::string_view address;
    std::vector<std::string> calls;
  } steps[] = {
      {"http://127.0.0.1:48160/", {}},
      {"http://127.0.0.1:48160/yabanci",
       {"origin bar main Orvan dışı sayfa, bağlantı şifresiz: 127.0.0.1:48160",
        "title main Orvan — 127.0.0.1:48160"}},
      {"http://127.0.0.1:48160/", {"origin bar main none", "title main Orvan"}},
  };
  for (const auto& step : steps) {
    platform.clear_calls();
    main.page_committed(step.address, log);
    EXPECT_EQ(platform.calls(), step.calls) << step.address;
  }
  EXPECT_THAT(test_support::log_messages(local.path()),
              ElementsAre("hizmet dışı sayfa gösteriliyor: 127.0.0.1:48160"));
}

// The closing quotation mark in the searched text matters: it shows that the script holds the bare
// origin, without the "/desktop" of the server address.
TEST(MainWindowPages, ThePageScriptFollowsTheServerAddress) {
  test_support::RecordingPlatform platform;
  settings::Store store{Settings{}};
  main_window::MainWindow main{platform, store};
  ASSERT_TRUE(main.create("BRIDGE();", {}));
  const auto* window = platform.window("main");
  ASSERT_NE(window, nullptr);
  EXPECT_THAT(window->options.page_script, testing::HasSubstr("\"https://orvan.example\""));
  EXPECT_THAT(window->options.page_script, Not(testing::HasSubstr("kurum.example")));
  // The new address comes as an argument while the store keeps its defaults, and the script of the
  // existing window is replaced, as seen through the same window pointer.
  main.server_changed("https://sohbet.kurum.example/desktop");
  EXPECT_THAT(window->options.page_script, testing::HasSubstr("\"https://sohbet.kurum.example\""));
  platform.clear_calls();
  // Repeating the address must make no platform call at all, so a settings change that leaves the
  // server alone does not disturb the window.
  main.server_changed("https://sohbet.kurum.example/desktop");
  EXPECT_THAT(platform.calls(), IsEmpty());
}

}  // namespace
}  // namespace orvan
