/*
 * Drives the main window's browser behaviour (zoom per origin, history steps, reload, find, print
 * and full screen) against a platform that records calls instead of acting. The fixture's
 * install() wires the feature to that platform; key presses and committed pages are then
 * simulated, and results are read from the recorded calls, zoom.json and the log. Time comes from
 * a field the tests move by hand, so waits are exact and nothing sleeps. A test that needs an
 * existing zoom file puts it in place before install().
 */
#include "browsing/browsing.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browsing/feature.h"
#include "host/registries.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan::browsing {
namespace {

using test_support::log_messages;
using test_support::read_file_text;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::write_file_text;
using testing::ElementsAre;
using testing::IsEmpty;

// The configured service address. Pages are matched to it by scheme, host and port: the path does
// not count, so /other/page on the same host passes, while plain http or port 8443 does not.
constexpr std::string_view kServer = "https://self.example/desktop";

TEST(MayStepTo, OnlyTheServicesOwnPages) {
  const std::pair<std::string_view, bool> cases[] = {
      {"http://127.0.0.1:48160/studio", true},
      {"http://localhost:48160/", true},
      {"https://self.example/other/page", true},
      // The shell's start page, other sites and schemes.
      {"orvan-app://app/index.html", false},
      {"https://elsewhere.example/", false},
      {"http://self.example/desktop", false},
      {"https://self.example:8443/desktop", false},
      {"http://127.0.0.1:48161/", false},
      {"file:///etc/hostname", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(may_step_to(address, kServer), allowed) << address;
  }
}

constexpr std::string_view kPage = "http://127.0.0.1:48160/studio";
// The form in which zoom levels are keyed: scheme, host and port with no trailing slash. It must
// stay a prefix of kPage, because the fixture's page check compares with starts_with.
constexpr std::string_view kOrigin = "http://127.0.0.1:48160";

// The flags run ctrl, shift, alt, so Alt+Left is key("Left", false, false, true). The press comes
// from the main window showing kPage unless another address is given.
platform::PressedKey key(std::string_view name, bool ctrl = false, bool shift = false,
                         bool alt = false, std::string_view address = kPage) {
  return {"main", std::string(address), std::string(name), ctrl, shift, alt, false};
}

class BrowsingTest : public testing::Test {
 protected:
  BrowsingTest() {
    platform_.set_roaming_dir(dir_.path() / "config");
    platform_.add_window("main");
  }

  // Installs the feature as the application does.
  void install() {
    auto installed = browsing::install(
        registries_, platform_, settings_, platform_.roaming_data_dir(),
        [](std::string_view label, std::string_view page_url) {
          return label == "main" &&
                 (page_url.starts_with(kOrigin) || page_url.starts_with("https://self.example/"));
        },
        log_, [this] { return now_; });
    ASSERT_TRUE(installed);
    browsing_ = std::move(installed).value();
    // Committed pages reach the feature through the window registry. Without this forwarding,
    // committed() would have no effect and no stored level would be applied.
    platform_.set_window_event_handler(
        [this](const platform::WindowEvent& event) { return registries_.windows.apply(event); });
  }

  std::filesystem::path zoom_file() const {
    return dir_.path() / "config" / "dev.orvan.desktop" / "zoom.json";
  }
  std::vector<std::string> log() const { return log_messages(dir_.path() / "data"); }
  // True means the key was consumed, false that it is left to the page. A missing key handler also
  // ends up as false here, so a test that must tell the two apart calls simulate_key() itself.
  bool press(const platform::PressedKey& k) { return platform_.simulate_key(k).value_or(false); }
  void committed(std::string_view address) {
    platform_.simulate_window_event(
        {"main", platform::WindowEventKind::PageCommitted, std::string(address)});
  }

  // Declaration order matters: members are destroyed in reverse, so browsing_ goes first, while
  // the platform, registries, settings, log and clock it was given still exist, and the folder is
  // removed last.
  ScopedTempDir dir_;
  RecordingPlatform platform_;
  host::Registries registries_;
  settings::Store settings_{[] {
    Settings s;
    s.server_url = std::string(kServer);
    return s;
  }()};
  Log log_{dir_.path() / "data"};
  // Starts at the clock's zero and moves only when a test adds to it.
  std::chrono::steady_clock::time_point now_{};
  std::unique_ptr<Browsing> browsing_;
};

// From 1.0 the three presses give 1.1, 1.2 and 1.1 again. "equal" zooms in as "plus" does, since
// on many layouts they share a key and differ by Shift. The file is read straight after the
// presses, so a change has to be saved at once and not at exit, and the level must be written as a
// clean 1.1 without floating-point residue.
TEST_F(BrowsingTest, ZoomKeysStepTheLevelAndKeepItPerOrigin) {
  install();
  EXPECT_TRUE(press(key("plus", true, true)));
  EXPECT_TRUE(press(key("equal", true)));
  EXPECT_TRUE(press(key("minus", true)));
  EXPECT_THAT(platform_.calls(), ElementsAre("zoom main 1.10", "zoom main 1.20", "zoom main 1.10"));
  EXPECT_EQ(read_file_text(zoom_file()), "{\n  \"http://127.0.0.1:48160\": 1.1\n}\n");
  EXPECT_EQ(browsing_->zoom_levels(), (ZoomLevels{{std::string(kOrigin), 1.1}}));

  // Another origin starts from its own level.
  EXPECT_TRUE(press(key("WheelDown", true, false, false, "https://orvan.example/chat")));
  EXPECT_EQ(read_file_text(zoom_file()),
            "{\n  \"http://127.0.0.1:48160\": 1.1,\n  \"https://orvan.example\": 0.9\n}\n");

  // Back to the page's own size: the origin leaves the file.
  platform_.clear_calls();
  EXPECT_TRUE(press(key("0", true)));
  EXPECT_THAT(platform_.calls(), ElementsAre("zoom main 1.00"));
  // A level of 1.0 is the default and is not stored; the other origin's entry must survive the
  // removal.
  EXPECT_EQ(read_file_text(zoom_file()), "{\n  \"https://orvan.example\": 0.9\n}\n");
  EXPECT_THAT(log(), ElementsAre("yakınlaştırma: http://127.0.0.1:48160 %110",
                                 "yakınlaştırma: http://127.0.0.1:48160 %120",
                                 "yakınlaştırma: http://127.0.0.1:48160 %110",
                                 "yakınlaştırma: https://orvan.example %90",
                                 "yakınlaştırma: http://127.0.0.1:48160 %100"));
}

// The presses outnumber the steps to each bound, so the extra ones must leave the level where it
// is. The comparisons are exact, which means the bounds are landed on and not approached by
// repeated arithmetic.
TEST_F(BrowsingTest, ZoomStopsAtTheBounds) {
  install();
  for (int i = 0; i < 20; ++i) press(key("plus", true));
  EXPECT_EQ(browsing_->zoom_levels().at(std::string(kOrigin)), 3.0);
  for (int i = 0; i < 30; ++i) press(key("minus", true));
  EXPECT_EQ(browsing_->zoom_levels().at(std::string(kOrigin)), 0.3);
  EXPECT_EQ(read_file_text(zoom_file()), "{\n  \"http://127.0.0.1:48160\": 0.3\n}\n");
}

TEST_F(BrowsingTest, APageGetsItsOriginsLevelWhenItIsShown) {
  write_file_text(zoom_file(), R"({"http://127.0.0.1:48160": 1.5})");
  install();
  committed("orvan-app://app/index.html");
  committed("http://127.0.0.1:48160/desktop");
  committed("https://orvan.example/");
  // Another window's pages are not the main window's business.
  platform_.simulate_window_event(
      {"settings", platform::WindowEventKind::PageCommitted, "http://127.0.0.1:48160/"});
  // Pages without a stored level get an explicit 1.00. Without that call the last page would stay
  // at the 1.50 of the one before it.
  EXPECT_THAT(platform_.calls(), ElementsAre("zoom main 1.00", "zoom main 1.50", "zoom main 1.00"));
}

// The text is cut off after a comma, so it does not parse. Neither loading, showing a page nor
// destroying the feature may touch it, as the user might still repair it by hand; the first zoom
// change is what replaces it. The settings file beside it checks that the replacement stays within
// zoom.json.
TEST_F(BrowsingTest, AMalformedZoomFileIsReadAsEmptyAndKeptUntilTheZoomChanges) {
  const std::string broken = "{\"http://127.0.0.1:48160\": 1.5,";
  write_file_text(zoom_file(), broken);
  const std::filesystem::path settings = zoom_file().parent_path() / "settings.json";
  write_file_text(settings, "{\"server_url\": \"x\"}");
  install();
  committed(kPage);
  EXPECT_THAT(platform_.calls(), ElementsAre("zoom main 1.00"));
  EXPECT_EQ(read_file_text(zoom_file()), broken);
  EXPECT_THAT(log(), ElementsAre("yakınlaştırma dosyası okunamadı: JSON değil"));
  browsing_.reset();
  EXPECT_EQ(read_file_text(zoom_file()), broken) << "not written at exit";

  // A second instance reads the broken file afresh, as a restart would.
  install();
  press(key("plus", true));
  EXPECT_EQ(read_file_text(zoom_file()), "{\n  \"http://127.0.0.1:48160\": 1.1\n}\n");
  EXPECT_EQ(read_file_text(settings), "{\"server_url\": \"x\"}");
}

// Index 0 is already taken by an earlier copy, so the broken file has to move on to index 1,
// logged as zoom.json.bad.1, and both old texts stay readable. The zoom line comes before the line
// about keeping, because the level is applied and logged before the file is dealt with.
TEST_F(BrowsingTest, AnUnreadableZoomFileIsKeptAsideAtTheNextChangeUnderAFreshName) {
  const std::string earlier = "an earlier unreadable zoom file";
  write_file_text(test_support::kept_name(zoom_file(), 0), earlier);
  const std::string broken = "{\"https://orvan.example\": 1.5,";
  write_file_text(zoom_file(), broken);
  install();
  press(key("plus", true));
  EXPECT_EQ(read_file_text(zoom_file()), "{\n  \"http://127.0.0.1:48160\": 1.1\n}\n");
  EXPECT_EQ(read_file_text(test_support::kept_name(zoom_file(), 0)), earlier);
  EXPECT_EQ(read_file_text(test_support::kept_name(zoom_file(), 1)), broken);
  EXPECT_THAT(log(),
              ElementsAre("yakınlaştırma dosyası okunamadı: JSON değil",
                          "yakınlaştırma: http://127.0.0.1:48160 %110",
                          "yakınlaştırma dosyası okunamadı, zoom.json.bad.1 olarak saklandı"));
  // Written from then on without keeping anything more.
  press(key("plus", true));
  // By now the file is one the feature wrote itself, so it parses and there is nothing to set
  // aside.
  EXPECT_FALSE(std::filesystem::exists(test_support::kept_name(zoom_file(), 2)));
}

TEST_F(BrowsingTest, AZoomFileThatCannotBeKeptIsNotWrittenOver) {
  // Valid JSON, but an array and not an object of levels, so it counts as unreadable too.
  const std::string broken = "[1.5]";
  write_file_text(zoom_file(), broken);
  test_support::take_every_kept_name(zoom_file());
  install();
  committed(kPage);
  press(key("plus", true));
  // The page has its zoom for the session; the file is as it was.
  EXPECT_THAT(platform_.calls(), ElementsAre("zoom main 1.00", "zoom main 1.10"));
  EXPECT_EQ(read_file_text(zoom_file()), broken);
  // The reason at the end is the system's text for EEXIST, left over from trying names that are
  // all taken.
  EXPECT_EQ(log().back(), "yakınlaştırma dosyası okunamadı ve saklanamadı, yazılmadı: File exists");
}

// The stored key has a trailing slash, yet it is found for the page and written back as the plain
// origin, without a duplicate entry. The value that is not a number is carried through unchanged.
// The step from 1.5 goes to 1.7, not 1.6, so steps are not a fixed 0.1 apart.
TEST_F(BrowsingTest, ZoomKeepsWhatTheFileHoldsBesideTheLevels) {
  write_file_text(zoom_file(),
                  R"({"http://127.0.0.1:48160/": 1.5, "https://later.example": {"per-page": 2}})");
  install();
  committed(kPage);
  press(key("plus", true));
  EXPECT_THAT(platform_.calls(), ElementsAre("zoom main 1.50", "zoom main 1.70"));
  EXPECT_EQ(read_file_text(zoom_file()),
            "{\n  \"http://127.0.0.1:48160\": 1.7,\n  \"https://later.example\": {\n"
            "    \"per-page\": 2\n  }\n}\n");
  EXPECT_FALSE(std::filesystem::exists(test_support::kept_name(zoom_file(), 0)));
}

// On the shell's start page these keys are not consumed, no platform call is made and no zoom file
// comes into being.
TEST_F(BrowsingTest, ZoomFindAndPrintAreForWebPagesOnly) {
  install();
  const std::string local = "orvan-app://app/index.html";
  EXPECT_FALSE(press(key("plus", true, false, false, local)));
  EXPECT_FALSE(press(key("f", true, false, false, local)));
  EXPECT_FALSE(press(key("p", true, false, false, local)));
  EXPECT_THAT(platform_.calls(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(zoom_file()));

  EXPECT_TRUE(press(key("f", true)));
  EXPECT_TRUE(press(key("p", true)));
  EXPECT_THAT(platform_.calls(), ElementsAre("find main Sayfada bul", "print main"));
}

TEST_F(BrowsingTest, ReloadAndFullScreenKeys) {
  install();
  EXPECT_TRUE(press(key("F5")));
  EXPECT_TRUE(press(key("r", true)));
  EXPECT_TRUE(press(key("F11")));
  // The second F11 must turn full screen off because the platform reports the window as full
  // screen; the state is asked for, not remembered from the first press.
  platform::WindowPlacement full;
  full.fullscreen = true;
  platform_.set_placement("main", full);
  EXPECT_TRUE(press(key("F11")));
  EXPECT_THAT(platform_.calls(), ElementsAre("reload main", "reload main", "fullscreen main on",
                                             "fullscreen main off"));
}

TEST_F(BrowsingTest, HistoryKeysGoOnlyToTheServicesPages) {
  install();
  struct Case {
    std::string_view name;
    // What the window's history holds, keyed by offset from the current page: -1 is one step back,
    // 1 one step forward.
    std::map<int, std::string> history;
    platform::PressedKey press;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"back to a service page",
       {{-1, "http://127.0.0.1:48160/"}},
       key("Left", false, false, true),
       {"history main -1"}},
      {"forward to a service page",
       {{1, "https://self.example/studio"}},
       key("Right", false, false, true),
       {"history main 1"}},
      {"never back onto the start page",
       {{-1, "orvan-app://app/index.html"}},
       key("Left", false, false, true),
       {}},
      {"nor another site",
       {{1, "https://elsewhere.example/"}},
       key("Right", false, false, true),
       {}},
      {"nothing to go back to", {}, key("Left", false, false, true), {}},
      {"forward is not back",
       {{-1, "http://127.0.0.1:48160/"}},
       key("Right", false, false, true),
       {}},
  };
  for (const auto& c : cases) {
    platform_.set_history("main", c.history);
    platform_.clear_calls();
    // The key is consumed even when the step is refused, so the page or web view cannot act on it
    // instead.
    EXPECT_TRUE(press(c.press)) << c.name;
    EXPECT_EQ(platform_.calls(), c.calls) << c.name;
  }
  // Two lines for six cases: a refused address is logged, while having no entry in that direction
  // passes silently.
  EXPECT_THAT(log(), ElementsAre("geri gidilmedi: hizmetin sayfası değil",
                                 "ileri gidilmedi: hizmetin sayfası değil"));
}

// Left without Alt is cursor movement, and Escape may close something in the page, so both must be
// passed on.
TEST_F(BrowsingTest, ThePagesKeysStayThePages) {
  install();
  EXPECT_FALSE(press(key("a")));
  EXPECT_FALSE(press(key("Left")));
  EXPECT_FALSE(press(key("Escape")));
  EXPECT_THAT(platform_.calls(), IsEmpty());
}

// A page's request is granted when no dialog is open and ten seconds have passed since the last
// one closed. The loop makes 30 requests 300 ms apart, reaching 9 seconds, and all are refused.
TEST_F(BrowsingTest, APagePrintsOnlyAsTheServicesPageAndNotRightAfterADialogClosed) {
  install();
  const auto& print = platform_.print_events();
  ASSERT_TRUE(print.asked && print.closed);
  const platform::PageAsk service{"main", std::string(kPage)};
  EXPECT_FALSE(print.asked({"main", "https://elsewhere.example/"}));
  EXPECT_FALSE(print.asked({"settings", std::string(kPage)}));
  ASSERT_TRUE(print.asked(service));
  EXPECT_FALSE(print.asked(service)) << "one dialog at a time";
  print.closed("main", true, platform::PrintEnd::Dismissed);
  for (int i = 0; i < 30; ++i) {
    now_ += std::chrono::milliseconds(300);
    EXPECT_FALSE(print.asked(service)) << "a loop of asks, " << i;
  }
  // The user's own print is never held back, even in the quiet time.
  platform_.clear_calls();
  EXPECT_TRUE(press(key("p", true)));
  EXPECT_THAT(platform_.calls(), ElementsAre("print main"));
  // Far longer than the quiet time, so this refusal can come only from the open dialog: the wait
  // is counted from closing, not from opening.
  now_ += std::chrono::seconds(30);
  EXPECT_FALSE(print.asked(service)) << "while the user's dialog is open";
  // Its close starts the quiet time again.
  print.closed("main", false, platform::PrintEnd::Printed);
  now_ += std::chrono::seconds(9);
  EXPECT_FALSE(print.asked(service));
  // Nine seconds plus one makes ten. The refused request at nine seconds did not start the wait
  // over.
  now_ += std::chrono::seconds(1);
  EXPECT_TRUE(print.asked(service));
  // A refusal in a loop is written once.
  EXPECT_THAT(log(),
              ElementsAre("yazdırma isteği yok sayıldı: hizmetin sayfası değil",
                          "yazdırma isteği yok sayıldı: hizmetin sayfası değil",
                          "yazdırma isteği yok sayıldı: pencere açık ya da az önce kapatıldı"));
}

// The flag beside the page says whether a click led to the request; no notice in return means
// refusal. A click does not help a foreign site or the start page, while a service page may enter
// by key the first time.
TEST_F(BrowsingTest, APageInTheFullScreenIsNamedAndComesBackRightAwayOnlyAfterAClick) {
  install();
  const auto& fullscreen = platform_.fullscreen_events();
  ASSERT_TRUE(fullscreen.asked && fullscreen.left);
  const platform::PageAsk service{"main", std::string(kPage)};
  EXPECT_EQ(fullscreen.asked({{"main", "https://elsewhere.example/"}, true}), std::nullopt);
  EXPECT_EQ(fullscreen.asked({{"main", "orvan-app://app/index.html"}, true}), std::nullopt);

  const auto notice = fullscreen.asked({service, false});
  ASSERT_TRUE(notice);
  // The notice names the origin without the path, so the user sees who has taken over the screen.
  EXPECT_EQ(notice->origin, kOrigin);
  EXPECT_EQ(notice->hint, "Tam ekrandan çıkmak için Esc'ye basın");
  EXPECT_EQ(notice->shown_for, std::chrono::seconds(4));

  fullscreen.left("main");
  now_ += std::chrono::seconds(3);
  EXPECT_EQ(fullscreen.asked({service, false}), std::nullopt) << "a key right after leaving";
  // The clock has not moved since the refusal, so the click alone makes the difference.
  EXPECT_TRUE(fullscreen.asked({service, true})) << "a click";
  fullscreen.left("main");
  now_ += std::chrono::seconds(10);
  EXPECT_TRUE(fullscreen.asked({service, false})) << "a key once the wait is over";
  EXPECT_THAT(log(), ElementsAre("tam ekran isteği reddedildi: hizmetin sayfası değil",
                                 "tam ekran isteği reddedildi: hizmetin sayfası değil",
                                 "tam ekran: http://127.0.0.1:48160", "tam ekrandan çıkıldı",
                                 "tam ekran isteği reddedildi: çıkıştan sonra tıklama gerekli",
                                 "tam ekran: http://127.0.0.1:48160", "tam ekrandan çıkıldı",
                                 "tam ekran: http://127.0.0.1:48160"));
}

// Destroying the feature has to take back the key handler and the print and full screen callbacks,
// or the platform could call into an object that is gone. simulate_key() is used directly because
// nullopt means that no handler is set.
TEST_F(BrowsingTest, TheKeyHandlerGoesWithTheFeature) {
  install();
  browsing_.reset();
  EXPECT_EQ(platform_.simulate_key(key("F5")), std::nullopt);
  EXPECT_FALSE(platform_.print_events().asked);
  EXPECT_FALSE(platform_.fullscreen_events().asked);
}

}  // namespace
}  // namespace orvan::browsing
