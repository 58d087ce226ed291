#include "core/access.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orvan::access {
namespace {

// Commands outside the remote set that change what the shell does or where it points.
const std::vector<std::string_view> kLocalOnly = {
    "set_settings", "navigate_main", "quick_submit", "server_url", "quick_ask", "close_quick",
    "quick_pending", "open_quick_session",
    // The host object's members for the page's own window, the clipboard and start at login.
    "window.set_size", "window.hide", "window.start_drag", "clipboard.write_text",
    "autostart.is_enabled", "autostart.enable", "autostart.disable"};
// A sample of the remote set.
const std::vector<std::string_view> kRemote = {"log_event",  "get_settings",        "set_badge",
                                               "show_main",  "open_settings",       "app_version",
                                               "open_quick", "notification.notify", "quick_reply"};

struct PageCase {
  std::string_view label;
  std::string_view url;
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.label << " @ \"" << c.url << "\"";
}

// --- Local pages: everything, in every known window --------------------------------------

class LocalPage : public testing::TestWithParam<PageCase> {};

TEST_P(LocalPage, MayCallEveryCommand) {
  const auto& [label, url] = GetParam();
  EXPECT_TRUE(is_local_page(url));
  for (auto command : kLocalOnly) EXPECT_TRUE(allowed(command, label, url)) << command;
  for (auto command : kRemote) EXPECT_TRUE(allowed(command, label, url)) << command;
}

INSTANTIATE_TEST_SUITE_P(KnownWindows, LocalPage,
                         testing::Values(PageCase{"main", "orvan-app://app/index.html"},
                                         PageCase{"quick", "orvan-app://app/index.html"},
                                         PageCase{"settings", "orvan-app://app/settings.html"},
                                         PageCase{"settings", "orvan-app://app/index.html"}));

// --- Service pages in the main window: the remote set only -------------------------------

class ServicePageInMain : public testing::TestWithParam<std::string_view> {};

TEST_P(ServicePageInMain, MayCallOnlyTheRemoteSet) {
  const std::string_view url = GetParam();
  EXPECT_TRUE(is_remote_page(url));
  EXPECT_FALSE(is_local_page(url));
  for (auto command : kRemote) EXPECT_TRUE(allowed(command, "main", url)) << command;
  for (auto command : kLocalOnly) EXPECT_FALSE(allowed(command, "main", url)) << command;
  // Names are matched exactly.
  EXPECT_FALSE(allowed("Log_Event", "main", url));
  EXPECT_FALSE(allowed("log_event ", "main", url));
  EXPECT_FALSE(allowed("", "main", url));
}

TEST_P(ServicePageInMain, IsRefusedInEveryOtherWindow) {
  const std::string_view url = GetParam();
  for (std::string_view label : {"quick", "settings", "palette", ""}) {
    for (auto command : kRemote) EXPECT_FALSE(allowed(command, label, url)) << label << command;
  }
}

INSTANTIATE_TEST_SUITE_P(ServiceAddresses, ServicePageInMain,
                         testing::Values("https://orvan.example/", "https://orvan.example/desktop",
                                         "https://orvan.example/a/b?x#y",
                                         "https://orvan.example:443/studio",
                                         "https://ai.orvan.example/", "https://x.orvan.example/",
                                         "https://a.b.orvan.example/", "http://127.0.0.1:48160/",
                                         "http://127.0.0.1:48160/studio",
                                         "http://localhost:48160/chat/1", "http://127.0.0.1:8787/",
                                         "http://localhost:8787/x"));

// --- Anything else: nothing at all --------------------------------------------------------

class OutsidePage : public testing::TestWithParam<std::string_view> {};

TEST_P(OutsidePage, MayCallNothing) {
  const std::string_view url = GetParam();
  EXPECT_FALSE(is_local_page(url));
  EXPECT_FALSE(is_remote_page(url));
  for (std::string_view label : {"main", "quick", "settings"}) {
    for (auto command : kRemote) EXPECT_FALSE(allowed(command, label, url)) << label << command;
    for (auto command : kLocalOnly) {
      EXPECT_FALSE(allowed(command, label, url)) << label << command;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OtherAddresses, OutsidePage,
    testing::Values("http://127.0.0.1:48161/", "http://127.0.0.1:8788/", "http://localhost/",
                    "https://127.0.0.1:48160/", "https://evil.example/", "http://orvan.example/",
                    "https://orvan.example:8443/", "https://orvan.example.evil.com/",
                    "https://evilorvan.example/", "orvan-app://other/index.html",
                    "orvan-app:/index.html", "orvan://app/index.html", "file:///etc/passwd",
                    "about:blank", "", "not a url"));

// --- Unknown windows: nothing, whatever the page ------------------------------------------

TEST(UnknownWindow, MayCallNothing) {
  const std::vector<std::string_view> urls = {"orvan-app://app/index.html",
                                              "https://orvan.example/desktop"};
  for (std::string_view label : {"", "Main", "main2", "palette", "updater"}) {
    for (auto url : urls) {
      for (auto command : kRemote) {
        EXPECT_FALSE(allowed(command, label, url)) << label << " " << url << " " << command;
      }
      EXPECT_FALSE(allowed("set_settings", label, url)) << label << " " << url;
    }
  }
}

}  // namespace
}  // namespace orvan::access
