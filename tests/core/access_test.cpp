#include "core/access.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orvan::access {
namespace {

constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 65534;

// Forms of the local addresses as an x86 kernel prints them in /proc/net/tcp and tcp6.
constexpr std::string_view kV4Loopback = "0100007F";
constexpr std::string_view kV4Any = "00000000";
constexpr std::string_view kV6Loopback = "00000000000000000000000001000000";
constexpr std::string_view kV6Any = "00000000000000000000000000000000";
constexpr std::string_view kMappedV4Loopback = "0000000000000000FFFF00000100007F";

// A table line of a socket on `address`:`port` in state `state` (0A: listening).
std::string line(std::string_view address, std::uint16_t port, std::uint32_t uid,
                 std::string_view state = "0A") {
  const std::string remote(address.size(), '0');
  char text[200];
  std::snprintf(text, sizeof text,
                "   0: %.*s:%04X %s:0000 %.*s 00000000:00000000 00:00000000 00000000 %u 0 1 1\n",
                static_cast<int>(address.size()), address.data(), port, remote.c_str(),
                static_cast<int>(state.size()), state.data(), uid);
  return text;
}

constexpr std::string_view kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";

// The user's own demo service on both loopback ports, on IPv4 and IPv6.
ListenTables own_servers() {
  ListenTables tables;
  tables.tcp =
      std::string(kHeader) + line(kV4Loopback, 48160, kUser) + line(kV4Loopback, 8787, kUser);
  tables.tcp6 =
      std::string(kHeader) + line(kV6Loopback, 48160, kUser) + line(kV6Loopback, 8787, kUser);
  return tables;
}

bool allowed(std::string_view command, std::string_view label, std::string_view url) {
  const Access access({kUser, [] { return own_servers(); }}, nullptr);
  return access(command, label, url);
}

// Commands outside the remote set that change what the shell does or where it points.
const std::vector<std::string_view> kLocalOnly = {
    "set_settings", "navigate_main", "quick_submit", "server_url", "quick_ask", "close_quick",
    "quick_pending", "open_quick_session",
    // The host object's members for the page's own window, the clipboard and start at login.
    "window.set_size", "window.hide", "window.start_drag", "clipboard.write_text",
    "autostart.is_enabled", "autostart.enable", "autostart.disable",
    // What forgets the user's answers or signs the user out of the service.
    "reset_permissions", "clear_site_data"};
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

// --- Who listens on a loopback port -------------------------------------------------------

struct OwnersCase {
  std::string_view what;
  std::string tcp;
  std::string tcp6;
  std::string_view host;
  std::uint16_t port;
  std::vector<std::uint32_t> owners;
};

void PrintTo(const OwnersCase& c, std::ostream* os) {
  *os << c.what << " (" << c.host << ":" << c.port << ")";
}

std::vector<OwnersCase> owners_cases() {
  const std::string v4 = line(kV4Loopback, 48160, kUser);
  return {
      {"IPv4 loopback", v4, "", "127.0.0.1", 48160, {kUser}},
      {"IPv4 loopback for localhost", v4, "", "localhost", 48160, {kUser}},
      {"another port", v4, "", "127.0.0.1", 8787, {}},
      {"a connection, not a listener",
       line(kV4Loopback, 48160, kOther, "01"),
       "",
       "127.0.0.1",
       48160,
       {}},
      {"a listener on another loopback address",
       line("0200007F", 48160, kOther),
       "",
       "127.0.0.1",
       48160,
       {}},
      {"a listener on an outside address",
       line("0F02000A", 48160, kOther),
       "",
       "127.0.0.1",
       48160,
       {}},
      {"IPv4 wildcard", line(kV4Any, 48160, kOther), "", "127.0.0.1", 48160, {kOther}},
      {"IPv6 wildcard, dual stack", "", line(kV6Any, 48160, kOther), "127.0.0.1", 48160, {kOther}},
      {"IPv6 loopback does not take 127.0.0.1",
       "",
       line(kV6Loopback, 48160, kOther),
       "127.0.0.1",
       48160,
       {}},
      {"IPv6 loopback takes localhost",
       "",
       line(kV6Loopback, 48160, kOther),
       "localhost",
       48160,
       {kOther}},
      {"IPv4-mapped loopback",
       "",
       line(kMappedV4Loopback, 48160, kOther),
       "127.0.0.1",
       48160,
       {kOther}},
      {"both users, each owner once",
       v4 + line(kV4Loopback, 48160, kUser) + line("0200007F", 48160, 7),
       line(kV6Loopback, 48160, kOther),
       "localhost",
       48160,
       {kUser, kOther}},
      {"lines the kernel never writes are skipped",
       "   0: 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000 -1 0 1\n"
       "garbage 0100007F:BC20\n" +
           v4,
       "",
       "127.0.0.1",
       48160,
       {kUser}},
      {"nothing readable", "", "", "localhost", 48160, {}},
  };
}

class Owners : public testing::TestWithParam<OwnersCase> {};

TEST_P(Owners, AreThoseOfTheListenersThatTakeTheConnection) {
  const auto& c = GetParam();
  EXPECT_EQ(listener_owners({c.tcp, c.tcp6}, c.host, c.port), c.owners);
}

INSTANTIATE_TEST_SUITE_P(LoopbackPorts, Owners, testing::ValuesIn(owners_cases()));

// --- The loopback grant follows the listener's owner --------------------------------------

// A machine whose listening sockets the test sets, counting how often the check reads them.
struct FakeMachine {
  ListenTables tables;
  int reads = 0;
  std::vector<std::string> log;

  Access access(std::uint32_t uid = kUser) {
    return Access({uid,
                   [this] {
                     ++reads;
                     return tables;
                   }},
                  [this](std::string_view l) { log.emplace_back(l); });
  }
};

TEST(LoopbackGrant, HoldsWhileTheListenerIsTheUsersOwnOrRoots) {
  for (std::uint32_t owner : {kUser, 0u}) {
    FakeMachine machine;
    machine.tables.tcp = line(kV4Loopback, 48160, owner) + line(kV4Any, 8787, owner);
    machine.tables.tcp6 = line(kV6Loopback, 48160, owner);
    const Access access = machine.access();
    for (std::string_view url : {"http://127.0.0.1:48160/", "http://localhost:48160/studio",
                                 "http://127.0.0.1:8787/x", "http://localhost:8787/"}) {
      EXPECT_TRUE(access("log_event", "main", url)) << owner << " " << url;
      EXPECT_FALSE(access("set_settings", "main", url)) << owner << " " << url;
    }
    EXPECT_TRUE(machine.log.empty());
  }
}

TEST(LoopbackGrant, IsRefusedForAnotherUsersListenerAndSaidOncePerOriginAndOwner) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kOther);
  const Access access = machine.access();
  for (auto command : kRemote) {
    EXPECT_FALSE(access(command, "main", "http://127.0.0.1:48160/")) << command;
  }
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48160/studio"));
  EXPECT_EQ(machine.log,
            std::vector<std::string>{"yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 "
                                     "(uid 65534)"});

  // Another owner, and another origin, are new news.
  machine.tables.tcp = line(kV4Loopback, 48160, 4242) + line(kV4Loopback, 8787, kOther);
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48160/"));
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:8787/"));
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:8787/"));
  EXPECT_EQ(machine.log.size(), 3u);
  EXPECT_EQ(machine.log[1], "yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 4242)");
  EXPECT_EQ(machine.log[2], "yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:8787 (uid 65534)");
}

TEST(LoopbackGrant, IsRefusedWhenAnyListenerThatMayAnswerIsAnotherUsers) {
  // localhost may reach either socket: the foreign one on ::1 is enough to refuse it, while
  // 127.0.0.1 reaches only the user's own.
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  machine.tables.tcp6 = line(kV6Loopback, 48160, kOther);
  const Access access = machine.access();
  EXPECT_TRUE(access("log_event", "main", "http://127.0.0.1:48160/"));
  EXPECT_FALSE(access("log_event", "main", "http://localhost:48160/"));
  EXPECT_EQ(machine.log, std::vector<std::string>{"yerel sunucu başka bir kullanıcıya ait: "
                                                  "localhost:48160 (uid 65534)"});
}

TEST(LoopbackGrant, IsRefusedWithoutAListenerAndSaidOnce) {
  FakeMachine machine;
  const Access access = machine.access();
  EXPECT_FALSE(access("log_event", "main", "http://localhost:8787/"));
  EXPECT_FALSE(access("set_badge", "main", "http://localhost:8787/"));
  EXPECT_EQ(machine.log,
            std::vector<std::string>{"yerel sunucunun sahibi bulunamadı: localhost:8787"});
}

TEST(LoopbackGrant, SeesAChangeOfListenerAtTheNextCall) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  const Access access = machine.access();
  EXPECT_TRUE(access("log_event", "main", "http://127.0.0.1:48160/"));
  machine.tables.tcp = line(kV4Loopback, 48160, kOther);
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48160/"));
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  EXPECT_TRUE(access("log_event", "main", "http://127.0.0.1:48160/"));
}

TEST(LoopbackGrant, RootsShellTrustsOnlyRoot) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  const Access access = machine.access(0);
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48160/"));
  machine.tables.tcp = line(kV4Loopback, 48160, 0);
  EXPECT_TRUE(access("log_event", "main", "http://127.0.0.1:48160/"));
}

TEST(LoopbackGrant, TablesAreReadOnlyForACallTheLoopbackGrantDecides) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  const Access access = machine.access();
  EXPECT_TRUE(access("log_event", "main", "https://orvan.example/"));
  EXPECT_TRUE(access("set_settings", "settings", "orvan-app://app/settings.html"));
  EXPECT_FALSE(access("log_event", "main", "https://evil.example/"));
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48161/"));
  EXPECT_FALSE(access("set_settings", "main", "http://127.0.0.1:48160/"));
  EXPECT_FALSE(access("log_event", "quick", "http://127.0.0.1:48160/"));
  EXPECT_EQ(machine.reads, 0);
  EXPECT_TRUE(access("log_event", "main", "http://127.0.0.1:48160/"));
  EXPECT_EQ(machine.reads, 1);
}

TEST(ServicePage, IsAServicePageInTheMainWindowAndNoLocalPage) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser) + line(kV4Loopback, 8787, kOther);
  const Access access = machine.access();
  const struct {
    const char* label;
    const char* url;
    bool service;
  } cases[] = {
      {"main", "https://orvan.example/desktop", true},
      {"main", "https://eu.orvan.example/", true},
      {"main", "http://127.0.0.1:48160/studio", true},
      {"main", "http://127.0.0.1:8787/", false},
      {"main", "http://127.0.0.1:48161/", false},
      {"main", "https://evil.example/", false},
      {"main", "orvan-app://app/index.html", false},
      {"quick", "https://orvan.example/desktop", false},
      {"settings", "orvan-app://app/settings.html", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(access.service_page(c.label, c.url), c.service) << c.label << " " << c.url;
  }
}

}  // namespace
}  // namespace orvan::access
