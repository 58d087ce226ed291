/*
 * Checks which shell commands a page may call, given its window's label, its address and the
 * sockets that tables in the form of /proc/net/tcp show on the loopback ports. The first suites go
 * through `allowed`, which builds a fresh Access, commits the page and asks one question. The
 * loopback suites keep one Access on a FakeMachine instead, so they can change the tables between
 * a commit and the calls after it and look at the log and the number of reads. A loopback page
 * gets nothing until the main window has committed its origin, and later calls are held against
 * what that commit found.
 */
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

// The uid the shell runs as in these tests, unless a test passes another one to
// FakeMachine::access.
constexpr std::uint32_t kUser = 1000;
// Must differ from kUser and from 0, since root has cases of its own. The expected log messages
// spell this number out, so changing it means changing them too.
constexpr std::uint32_t kOther = 65534;

// Forms of the local addresses as an x86 kernel prints them in /proc/net/tcp and tcp6.
constexpr std::string_view kV4Loopback = "0100007F";
// Eight hex digits make an IPv4 address and 32 an IPv6 one; the wildcard has to keep the full
// width of its family.
constexpr std::string_view kV4Any = "00000000";
constexpr std::string_view kV6Loopback = "00000000000000000000000001000000";
constexpr std::string_view kV6Any = "00000000000000000000000000000000";
constexpr std::string_view kMappedV4Loopback = "0000000000000000FFFF00000100007F";

// A table line of a socket on `address`:`port` in state `state` (0A: listening, 01: an
// established connection), its inode `inode`.
std::string line(std::string_view address, std::uint16_t port, std::uint32_t uid,
                 std::string_view state = "0A", std::uint64_t inode = 1) {
  // The remote address takes the width of the local one, so the same format serves both tables.
  const std::string remote(address.size(), '0');
  // The longest line, with two 32-digit addresses, a ten-digit uid and a twenty-digit inode, stays
  // under 200 characters. A wider format needs a larger buffer, as snprintf would cut the line
  // short without an error here.
  char text[240];
  // The port is printed as four hex digits in normal order, unlike the address: 48160 becomes BC20
  // and 8787 becomes 2253. The string views carry no terminator, hence the explicit lengths of
  // %.*s.
  std::snprintf(text, sizeof text,
                "   0: %.*s:%04X %s:0000 %.*s 00000000:00000000 00:00000000 00000000 %u 0 %llu 1\n",
                static_cast<int>(address.size()), address.data(), port, remote.c_str(),
                static_cast<int>(state.size()), state.data(), uid,
                static_cast<unsigned long long>(inode));
  return text;
}

constexpr std::string_view kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";

// The user's own demo service on both loopback ports, on IPv4 and IPv6.
ListenTables own_servers() {
  ListenTables tables;
  // The header comes first, as in the real table, so the reader has to get past a line that is no
  // socket. Many later cases leave it out, so it must not be required either.
  tables.tcp =
      std::string(kHeader) + line(kV4Loopback, 48160, kUser) + line(kV4Loopback, 8787, kUser);
  tables.tcp6 =
      std::string(kHeader) + line(kV6Loopback, 48160, kUser) + line(kV6Loopback, 8787, kUser);
  return tables;
}

// The call of a page that `label` committed from the user's own servers.
bool allowed(std::string_view command, std::string_view label, std::string_view url) {
  // A new Access for each question keeps one command's answer from depending on an earlier commit.
  // There is no log callback, as these suites look at the answer alone.
  Access access({kUser, [] { return own_servers(); }}, nullptr);
  // The commit has to precede the call: without it a loopback page would be refused for that
  // reason and the test would say nothing about the command or the label.
  access.page_committed(label, url);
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
    "reset_permissions", "clear_site_data",
    // Whose server listens on a loopback port: the start page's question.
    "loopback_owner",
    // What writes into the desktop's own keyboard settings.
    "add_gnome_shortcuts", "remove_gnome_shortcuts"};
// A sample of the remote set.
const std::vector<std::string_view> kRemote = {"log_event",  "get_settings",        "set_badge",
                                               "show_main",  "open_settings",       "app_version",
                                               "open_quick", "notification.notify", "quick_reply"};

struct PageCase {
  std::string_view label;
  std::string_view url;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.label << " @ \"" << c.url << "\"";
}

// --- Local pages: everything, in every known window --------------------------------------

class LocalPage : public testing::TestWithParam<PageCase> {};

// The label matters as well as the address: the same local pages get nothing in an unknown window,
// as UnknownWindow shows.
TEST_P(LocalPage, MayCallEveryCommand) {
  const auto& [label, url] = GetParam();
  EXPECT_TRUE(is_local_page(url));
  for (auto command : kLocalOnly) EXPECT_TRUE(allowed(command, label, url)) << command;
  for (auto command : kRemote) EXPECT_TRUE(allowed(command, label, url)) << command;
}

// The page need not be the one a window usually shows: settings may also hold index.html and keep
// every command.
INSTANTIATE_TEST_SUITE_P(KnownWindows, LocalPage,
                         testing::Values(PageCase{"main", "orvan-app://app/index.html"},
                                         PageCase{"quick", "orvan-app://app/index.html"},
                                         PageCase{"settings", "orvan-app://app/settings.html"},
                                         PageCase{"settings", "orvan-app://app/index.html"}));

// --- Service pages in the main window: the remote set only -------------------------------

class ServicePageInMain : public testing::TestWithParam<std::string_view> {};

// The loopback addresses pass here because `allowed` runs on the user's own servers. With another
// owner the same addresses are refused, which the Commit suite covers.
TEST_P(ServicePageInMain, MayCallOnlyTheRemoteSet) {
  const std::string_view url = GetParam();
  EXPECT_TRUE(is_remote_page(url));
  EXPECT_FALSE(is_local_page(url));
  for (auto command : kRemote) EXPECT_TRUE(allowed(command, "main", url)) << command;
  // Being a service page must not open the local commands, even when the server behind it belongs
  // to the user.
  for (auto command : kLocalOnly) EXPECT_FALSE(allowed(command, "main", url)) << command;
  // Names are matched exactly.
  EXPECT_FALSE(allowed("Log_Event", "main", url));
  // A trailing space is enough to make another name: nothing is trimmed or folded to lower case
  // before the lookup.
  EXPECT_FALSE(allowed("log_event ", "main", url));
  EXPECT_FALSE(allowed("", "main", url));
}

// The page is committed under the same label it calls from, so the refusal comes from the window
// and not from a missing commit.
TEST_P(ServicePageInMain, IsRefusedInEveryOtherWindow) {
  const std::string_view url = GetParam();
  for (std::string_view label : {"quick", "settings", "palette", ""}) {
    for (auto command : kRemote) EXPECT_FALSE(allowed(command, label, url)) << label << command;
  }
}

// The accepted forms are the bare domain, subdomains of one or more levels, the default port
// written out, and both loopback names on both ports. Path, query and fragment play no part.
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

// Both predicates are checked beside the calls, so an address that is wrongly classified shows up
// even where the label alone would refuse it.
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

// Most of these miss an accepted address by one part: the port (48161 for 48160), the scheme
// (https on loopback, http on the domain), or the host. The domain must match at a dot, so
// evilorvan.example fails, and at the end, so orvan.example.evil.com fails too.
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
  // One local page and one service page, so that neither kind of address can make up for an
  // unknown label.
  const std::vector<std::string_view> urls = {"orvan-app://app/index.html",
                                              "https://orvan.example/desktop"};
  // "Main" and "main2" show that labels are compared whole and with case, not by prefix.
  for (std::string_view label : {"", "Main", "main2", "palette", "updater"}) {
    for (auto url : urls) {
      for (auto command : kRemote) {
        EXPECT_FALSE(allowed(command, label, url)) << label << " " << url << " " << command;
      }
      // One local-only command stands for the rest. Even the app's own page is refused it here.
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
  // Compared as a vector, so the order counts: owners from the tcp table come before those from
  // tcp6.
  std::vector<std::uint32_t> owners;
};

// Prints the case's purpose and the queried host and port, but not the tables, which would bury
// the name of a failed case.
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

// listener_owners works on the text alone and takes no uid, so this suite settles who listens and
// leaves the judgement on it to the Commit suite.
TEST_P(Owners, AreThoseOfTheListenersThatTakeTheConnection) {
  const auto& c = GetParam();
  EXPECT_EQ(listener_owners({c.tcp, c.tcp6}, c.host, c.port), c.owners);
}

INSTANTIATE_TEST_SUITE_P(LoopbackPorts, Owners, testing::ValuesIn(owners_cases()));

// --- The loopback grant belongs to the page its server sent ------------------------------

// A machine whose sockets the test sets, counting how often the check reads them.
struct FakeMachine {
  // Tests assign this while an Access is alive; the next read sees the new text.
  ListenTables tables;
  // Goes up once for each call of the reader, which fetches both tables together.
  int reads = 0;
  std::vector<std::string> log;

  // Both callbacks hold `this`, so the machine must outlive the Access and stay where it is. That
  // is why each test declares the machine first.
  Access access(std::uint32_t uid = kUser) {
    return Access({uid,
                   [this] {
                     // Counted inside the callback, so a check that is settled without the tables
                     // leaves no trace here.
                     ++reads;
                     return tables;
                   }},
                  [this](std::string_view l) { log.emplace_back(l); });
  }
};

// Whether the main window's page at `url` may call the remote set (all of it, or none).
bool granted(const Access& access, std::string_view url) {
  // The first command's answer is the yardstick for the others and for service_page. A mixed
  // result fails the test at once instead of being passed on as a yes or no. Each run makes many
  // calls, which also tests that a refusal is not logged again for every call.
  const bool first = access(kRemote.front(), "main", url);
  for (auto command : kRemote) EXPECT_EQ(access(command, "main", url), first) << command;
  EXPECT_EQ(access.service_page("main", url), first);
  return first;
}

// Says that the local server belongs to another user. The log is compared word for word, so the
// host, port and uid must match as well.
constexpr std::string_view kRefusedByOther =
    "yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 65534)";

// What the server looks like as the page commits, and whether the page gets the grant.
struct CommitCase {
  std::string_view what;
  std::string tcp;
  std::string tcp6;
  std::string_view url;
  bool granted;
  // The whole log after the commit and all the calls that follow it. A refused page leaves one
  // message, not one per call, and a granted page leaves none.
  std::vector<std::string> log;
};

void PrintTo(const CommitCase& c, std::ostream* os) {
  *os << c.what;
}

std::vector<CommitCase> commit_cases() {
  // Has the default inode 1; the case with two listeners gives the second one inode 2 to make it a
  // separate socket.
  const std::string own = line(kV4Loopback, 48160, kUser);
  // Builds a socket that does not listen, with inode 0 in every state. The owner therefore has to
  // be judged by the uid column.
  const auto connection = [](std::string_view address, std::uint32_t uid,
                             std::string_view state = "01", std::uint16_t port = 48160) {
    return line(address, port, uid, state, 0);
  };
  return {
      {"the user's listener", own, "", "http://127.0.0.1:48160/studio", true, {}},
      {"another user's listener",
       line(kV4Loopback, 48160, kOther),
       "",
       "http://127.0.0.1:48160/",
       false,
       {std::string(kRefusedByOther)}},
      {"root's listener",
       line(kV4Any, 48160, 0),
       "",
       "http://127.0.0.1:48160/",
       false,
       {"yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 0)"}},
      {"the user's listener beside another user's",
       own + line(kV4Any, 48160, kOther, "0A", 2),
       "",
       "http://127.0.0.1:48160/",
       false,
       {std::string(kRefusedByOther)}},
      {"nobody listening",
       line(kV4Loopback, 8787, kUser),
       "",
       "http://localhost:48160/",
       false,
       {"yerel sunucunun sahibi bulunamadı: localhost:48160"}},
      {"a connection kept open to another user's former listener",
       own + connection(kV4Loopback, kOther),
       "",
       "http://127.0.0.1:48160/",
       false,
       {"yerel sunucuya açık bir bağlantı başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 65534)"}},
      {"root's connection on the port",
       own + connection(kV4Loopback, 0),
       "",
       "http://127.0.0.1:48160/",
       false,
       {"yerel sunucuya açık bir bağlantı başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 0)"}},
      {"another user's closing connection",
       own + connection(kV4Loopback, kOther, "04"),
       "",
       "http://127.0.0.1:48160/",
       false,
       {"yerel sunucuya açık bir bağlantı başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 65534)"}},
      {"another user's connection on IPv6 loopback",
       own,
       connection(kV6Loopback, kOther, "08"),
       "http://127.0.0.1:48160/",
       false,
       {"yerel sunucuya açık bir bağlantı başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 65534)"}},
      {"another user's connection on IPv4-mapped loopback",
       own,
       connection(kMappedV4Loopback, kOther),
       "http://127.0.0.1:48160/",
       false,
       {"yerel sunucuya açık bir bağlantı başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 65534)"}},
      {"the user's own connections",
       own + connection(kV4Loopback, kUser),
       "",
       "http://127.0.0.1:48160/",
       true,
       {}},
      {"another user's connection on another port",
       own + connection(kV4Loopback, kOther, "01", 48161),
       "",
       "http://127.0.0.1:48160/",
       true,
       {}},
      {"another user's connection on an outside address",
       own + connection("0F02000A", kOther),
       "",
       "http://127.0.0.1:48160/",
       true,
       {}},
      // TIME_WAIT and half-open requests carry no data and show no owner (uid 0).
      {"connections that carry nothing",
       own + connection(kV4Loopback, 0, "06") + connection(kV4Loopback, 0, "03"),
       "",
       "http://127.0.0.1:48160/",
       true,
       {}},
      {"localhost reaches another user's listener on ::1",
       own,
       line(kV6Loopback, 48160, kOther),
       "http://localhost:48160/",
       false,
       {"yerel sunucu başka bir kullanıcıya ait: localhost:48160 (uid 65534)"}},
      {"127.0.0.1 never reaches ::1",
       own,
       line(kV6Loopback, 48160, kOther),
       "http://127.0.0.1:48160/",
       true,
       {}},
  };
}

class Commit : public testing::TestWithParam<CommitCase> {};

TEST_P(Commit, DecidesThePagesGrant) {
  const auto& c = GetParam();
  FakeMachine machine;
  machine.tables.tcp = c.tcp;
  machine.tables.tcp6 = c.tcp6;
  Access access = machine.access();
  // The tables are already in place, as the commit itself judges the server.
  access.page_committed("main", c.url);
  // The tables stay the same from the commit to these calls, so this is the commit's own verdict;
  // ListenerChange covers tables that move in between.
  EXPECT_EQ(granted(access, c.url), c.granted);
  // Local-only commands stay out of reach either way.
  EXPECT_FALSE(access("set_settings", "main", c.url));
  // Checked after the refused calls, so a message repeated by any of them would show up as an
  // extra entry.
  EXPECT_EQ(machine.log, c.log);
  // The start page's question gets the same answer.
  EXPECT_EQ(access.loopback_server(c.url) == LoopbackServer::Own, c.granted);
}

INSTANTIATE_TEST_SUITE_P(LoopbackServers, Commit, testing::ValuesIn(commit_cases()));

TEST(LoopbackGrant, HoldsOnEveryLoopbackOriginForTheUsersOwnServer) {
  FakeMachine machine;
  machine.tables = own_servers();
  Access access = machine.access();
  for (std::string_view url : {"http://127.0.0.1:48160/", "http://localhost:48160/studio",
                               "http://127.0.0.1:8787/x", "http://localhost:8787/"}) {
    // Each commit replaces the main window's previous one, so every origin has to earn the grant
    // by itself.
    access.page_committed("main", url);
    EXPECT_TRUE(granted(access, url)) << url;
  }
  EXPECT_TRUE(machine.log.empty());
}

TEST(LoopbackGrant, NeedsTheMainWindowToHaveCommittedThatOrigin) {
  FakeMachine machine;
  machine.tables = own_servers();
  Access access = machine.access();
  // The server is the user's own, yet ownership alone grants nothing.
  EXPECT_FALSE(granted(access, "http://127.0.0.1:48160/"));  // nothing committed yet
  // A commit in another window neither grants the main window anything nor counts as its own.
  access.page_committed("quick", "http://127.0.0.1:48160/");
  EXPECT_FALSE(granted(access, "http://127.0.0.1:48160/"));
  access.page_committed("main", "http://127.0.0.1:48160/");
  // The call comes from another path than the commit: the grant covers the origin, not the single
  // page.
  EXPECT_TRUE(granted(access, "http://127.0.0.1:48160/chat/2"));
  // The same port on the other name, and the other port, are other origins.
  EXPECT_FALSE(granted(access, "http://localhost:48160/"));
  EXPECT_FALSE(granted(access, "http://127.0.0.1:8787/"));
  // The window moved on to another page, or is gone.
  access.page_committed("main", "https://orvan.example/desktop");
  // The server has not changed; the grant ended because the window's committed page is now another
  // one.
  EXPECT_FALSE(granted(access, "http://127.0.0.1:48160/"));
  EXPECT_TRUE(granted(access, "https://orvan.example/desktop"));
  access.page_committed("main", "http://127.0.0.1:48160/");
  // An empty address stands for a window without a page and clears the commit like any other move.
  access.page_committed("main", "");
  EXPECT_FALSE(granted(access, "http://127.0.0.1:48160/"));
}

// What happens on the port between the commit and the calls, and what a reload then gives.
struct ChangeCase {
  std::string_view what;
  std::string at_commit;
  std::string later;
  // Expected exactly once over both phases, whether the commit or the later change gives rise to
  // it.
  std::string_view logged;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.what;
}

std::vector<ChangeCase> change_cases() {
  // The inode tells two sockets of the same owner apart: 11 and 12 are both the user's, but 12 is
  // a new listener that the committed page did not come from.
  const std::string own = line(kV4Loopback, 48160, kUser, "0A", 11);
  const std::string own_again = line(kV4Loopback, 48160, kUser, "0A", 12);
  const std::string other = line(kV4Loopback, 48160, kOther, "0A", 13);
  // A second listener beside the first ends the grant as well, although the first is still there:
  // a connection could now reach either.
  return {
      // A stranger's page stays refused when the user's server takes the port after it.
      {"a stranger's listener, then the user's", other, own, kRefusedByOther},
      {"nobody, then the user's", "", own, "yerel sunucunun sahibi bulunamadı: 127.0.0.1:48160"},
      // A granted page loses the grant when another socket listens there, whoever owns it.
      {"the user's listener, then a stranger's", own, other, kRefusedByOther},
      {"the user's listener, then another of the user's", own, own_again,
       "yerel sunucu sayfa açıldıktan sonra değişti: 127.0.0.1:48160 (sayfa yeniden yüklenene "
       "dek izin yok)"},
      {"the user's listener, then a second one beside it", own, own + own_again,
       "yerel sunucu sayfa açıldıktan sonra değişti: 127.0.0.1:48160 (sayfa yeniden yüklenene "
       "dek izin yok)"},
      {"the user's listener, then a stranger's connection beside it", own,
       own + line(kV4Loopback, 48160, kOther, "01", 0),
       "yerel sunucuya açık bir bağlantı başka bir kullanıcıya ait: 127.0.0.1:48160 (uid 65534)"},
  };
}

class ListenerChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(ListenerChange, EndsTheGrantUntilAReloadFindsTheUsersOwnServer) {
  const auto& c = GetParam();
  constexpr std::string_view url = "http://127.0.0.1:48160/";
  FakeMachine machine;
  machine.tables.tcp = c.at_commit;
  Access access = machine.access();
  access.page_committed("main", url);
  // True for the cases that begin with the user's listener, false for the stranger's and for
  // nobody. The last step compares with it.
  const bool at_first = granted(access, url);
  machine.tables.tcp = c.later;
  // Every case expects a refusal here, for one of two reasons: the page was never granted, or this
  // call finds the sockets changed since the commit.
  EXPECT_FALSE(granted(access, url));
  // Asked again so that the count below would catch a second message for the same refusal.
  EXPECT_FALSE(granted(access, url));
  EXPECT_EQ(std::count(machine.log.begin(), machine.log.end(), c.logged), 1) << c.logged;
  // The first server coming back does not bring the grant back either.
  machine.tables.tcp = c.at_commit;
  // With the tables exactly as at the commit, a check of the present state alone would grant
  // again. The loss has to be remembered until the next commit.
  EXPECT_FALSE(granted(access, url));
  // A reload is a new commit, judged on its own.
  machine.tables.tcp = c.later;
  access.page_committed("main", url);
  // The expected value comes from loopback_server, which looks at the present tables without
  // regard to commits. For the new listener with inode 12 both sides are true; for the stranger's
  // both are false.
  EXPECT_EQ(granted(access, url), access.loopback_server(url) == LoopbackServer::Own);
  machine.tables.tcp = c.at_commit;
  access.page_committed("main", url);
  // Back with the first tables and a new commit, the answer is the one from the start, so an
  // earlier loss does not outlive a reload.
  EXPECT_EQ(granted(access, url), at_first);
}

INSTANTIATE_TEST_SUITE_P(Swaps, ListenerChange, testing::ValuesIn(change_cases()));

// What the engine keeps of a page without the grant would show it again without a request.
TEST(LoopbackGrant, ACommitNamesTheHostsWhoseCachedPagesMustGo) {
  using Hosts = std::vector<std::string>;
  FakeMachine machine;
  // The hosts returned carry no port, so one name can stand for both a refused origin and a
  // granted one. Here 48160 is the stranger's and 8787 the user's.
  machine.tables.tcp = line(kV4Loopback, 48160, kOther) + line(kV4Loopback, 8787, kUser);
  Access access = machine.access();
  const struct {
    std::string_view label;
    std::string_view url;
    // Compared in order: the host of the page being left comes before that of the new page.
    Hosts forget;
  } steps[] = {
      {"main", "orvan-app://app/index.html", {}},
      {"main", "http://127.0.0.1:48160/", {"127.0.0.1"}},
      // Leaving it: what it loaded after its commit goes too.
      {"main", "https://orvan.example/desktop", {"127.0.0.1"}},
      {"main", "http://localhost:8787/", {}},
      {"main", "http://127.0.0.1:8787/x", {}},
      {"main", "http://localhost:48160/", {"localhost"}},
      {"main", "http://127.0.0.1:48160/", {"localhost", "127.0.0.1"}},
      {"main", "http://127.0.0.1:48160/studio", {"127.0.0.1"}},
      {"main", "", {"127.0.0.1"}},
      {"main", "", {}},
      {"quick", "http://127.0.0.1:48160/", {}},
      {"settings", "orvan-app://app/settings.html", {}},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(access.page_committed(step.label, step.url), step.forget)
        << step.label << " " << step.url;
  }
  // A granted page that lost its grant under a changed listener is forgotten too.
  access.page_committed("main", "http://127.0.0.1:8787/");
  // Same owner and port but inode 2 instead of 1, so it is another socket and the page's grant
  // ends.
  machine.tables.tcp = line(kV4Loopback, 8787, kUser, "0A", 2);
  EXPECT_FALSE(granted(access, "http://127.0.0.1:8787/"));
  // The page was granted at its commit, so its host would not be named had the grant lasted. The
  // refused call above is what turned it into a page to forget.
  EXPECT_EQ(access.page_committed("main", "orvan-app://app/index.html"), Hosts{"127.0.0.1"});
}

TEST(LoopbackGrant, RootsShellTrustsOnlyRoot) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  // The uid of the shell is 0 here, so the ordinary user's server now counts as someone else's.
  Access access = machine.access(0);
  access.page_committed("main", "http://127.0.0.1:48160/");
  EXPECT_FALSE(granted(access, "http://127.0.0.1:48160/"));
  machine.tables.tcp = line(kV4Loopback, 48160, 0);
  // The earlier refusal belongs to the earlier commit, so root's server needs a new one to be
  // accepted.
  access.page_committed("main", "http://127.0.0.1:48160/");
  EXPECT_TRUE(granted(access, "http://127.0.0.1:48160/"));
}

TEST(LoopbackGrant, TablesAreReadOnlyForACommitOrACallTheLoopbackGrantDecides) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser);
  Access access = machine.access();
  access.page_committed("main", "https://orvan.example/");
  EXPECT_TRUE(access("log_event", "main", "https://orvan.example/"));
  EXPECT_TRUE(access("set_settings", "settings", "orvan-app://app/settings.html"));
  access.page_committed("main", "orvan-app://app/index.html");
  // The address is a loopback one, but a commit outside the main window decides no grant, so it
  // reads nothing.
  access.page_committed("quick", "http://127.0.0.1:48160/");
  EXPECT_FALSE(access("log_event", "main", "https://evil.example/"));
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48161/"));
  // The command is outside the remote set, which settles the answer before the owner of the port
  // matters.
  EXPECT_FALSE(access("set_settings", "main", "http://127.0.0.1:48160/"));
  EXPECT_FALSE(access("log_event", "quick", "http://127.0.0.1:48160/"));
  EXPECT_FALSE(access("log_event", "main", "http://127.0.0.1:48160/"));  // not committed
  // Covers all the commits and calls above: each was decided by the address, label, command or
  // missing commit.
  EXPECT_EQ(machine.reads, 0);
  access.page_committed("main", "http://127.0.0.1:48160/");
  EXPECT_EQ(machine.reads, 1);
  EXPECT_TRUE(access("log_event", "main", "http://127.0.0.1:48160/"));
  // A call does not reuse what the commit read. This second look is how a changed listener is
  // noticed.
  EXPECT_EQ(machine.reads, 2);
}

TEST(LoopbackServerQuestion, NamesOnlyTheLoopbackOriginsOfTheGrant) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser) + line(kV4Loopback, 8787, kOther);
  // Nothing is committed in this test: the question is about the server at an address, whatever
  // the windows show.
  const Access access = machine.access();
  const struct {
    std::string_view address;
    LoopbackServer server;
  } cases[] = {
      {"http://127.0.0.1:48160/", LoopbackServer::Own},
      {"http://127.0.0.1:8787/", LoopbackServer::Foreign},
      {"http://localhost:8787/x", LoopbackServer::Foreign},
      {"http://localhost:48160/", LoopbackServer::Own},
      {"https://orvan.example/desktop", LoopbackServer::NotLoopback},
      {"http://127.0.0.1:48161/", LoopbackServer::NotLoopback},
      {"https://127.0.0.1:48160/", LoopbackServer::NotLoopback},
      {"orvan-app://app/index.html", LoopbackServer::NotLoopback},
      {"not a url", LoopbackServer::NotLoopback},
  };
  for (const auto& c : cases) EXPECT_EQ(access.loopback_server(c.address), c.server) << c.address;
  machine.tables = {};
  // Without any listener the owner cannot be told. That is kept apart from Foreign, where one was
  // found and is not the user's.
  EXPECT_EQ(access.loopback_server("http://127.0.0.1:48160/"), LoopbackServer::Unknown);
}

TEST(ServicePage, IsAServicePageInTheMainWindowAndNoLocalPage) {
  FakeMachine machine;
  machine.tables.tcp = line(kV4Loopback, 48160, kUser) + line(kV4Loopback, 8787, kOther);
  Access access = machine.access();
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
    // Needed for the loopback rows, which are refused without a commit. With it, port 8787 fails
    // for its owner and not for a missing commit.
    access.page_committed(c.label, c.url);
    EXPECT_EQ(access.service_page(c.label, c.url), c.service) << c.label << " " << c.url;
  }
}

}  // namespace
}  // namespace orvan::access
