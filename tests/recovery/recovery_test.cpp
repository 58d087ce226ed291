/*
 * Exercises what the shell does when a window's web process ends or its page fails to load.
 * RetryPolicy counts ends per window and answers with a reload, the error page or giving up;
 * install ties it to window events, the log and the platform. The error page's address carries the
 * lost address, so the page to return to can be read back from it. The fixture sends simulated
 * events through the window registry and compares the recorded platform calls and log lines. Time
 * comes from a clock moved by hand, so no test waits.
 */
#include "recovery/recovery.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recovery/feature.h"
#include "recovery/load_failures.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan::recovery {
namespace {

using namespace std::chrono_literals;
using platform::ProcessEnd;
using platform::WindowEvent;
using platform::WindowEventKind;
using test_support::RecordingPlatform;
using testing::ElementsAre;
using testing::IsEmpty;
using Kind = Step::Kind;

constexpr char kService[] = "http://127.0.0.1:48160/";

// A clock the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  // The returned clock reads this object through its pointer, so the object must stay in place and
  // outlive whatever holds the clock.
  Clock clock() {
    return [this] { return now; };
  }
};

// Each address with the lost page it stands for, if any. Every lost page also goes there and
// back through error_page.
TEST(ErrorPage, CarriesTheLostAddressThereAndBack_OnlyTheShellsErrorPageStandsForOne) {
  // An empty lost address differs from none: the shell's error page without an address gives an
  // empty string, while other pages, even with the same query, give nullopt. Scheme, host and path
  // must all match.
  const struct {
    std::string address;
    std::optional<std::string> lost;
  } cases[] = {
      {error_page(kService), kService},
      {error_page("https://orvan.example/desktop?a=1&b=2#sohbet"),
       "https://orvan.example/desktop?a=1&b=2#sohbet"},
      {error_page("https://orvan.example/çay demlik+süzgeç"),
       "https://orvan.example/çay demlik+süzgeç"},
      {error_page("orvan-app://app/settings.html"), "orvan-app://app/settings.html"},
      {error_page(""), ""},
      {"orvan-app://app/error.html", ""},
      {"orvan-app://app/error.html?x=1&adres=a", "a"},
      {"orvan-app://app/index.html?adres=a", std::nullopt},
      {"orvan-app://other/error.html?adres=a", std::nullopt},
      {"http://127.0.0.1:48160/error.html?adres=a", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lost_page_of(c.address), c.lost) << c.address;
    // Addresses that stand for no lost page have nothing to send there and back.
    if (!c.lost) continue;
    const std::string page = error_page(*c.lost);
    EXPECT_TRUE(page.starts_with("orvan-app://app/error.html?adres=")) << page;
    EXPECT_EQ(page.find('#'), std::string::npos) << "a fragment would cut the address: " << page;
    EXPECT_EQ(lost_page_of(page), c.lost) << page;
  }
  // Colons and slashes are escaped too, so the whole address stays one query value.
  EXPECT_EQ(error_page(kService),
            "orvan-app://app/error.html?adres=http%3A%2F%2F127.0.0.1%3A48160%2F");
}

// One end of a window's web process, together with the step the policy must answer with.
struct End {
  std::chrono::seconds at;  // since the start of the case
  std::string_view label;
  std::string_view address;
  Kind kind;
  std::string loads;  // what the window loads next; empty for GiveUp
};

// With a limit of 3 in 60 seconds, three ends reload and the next one within the span shows the
// error page. If the error page then ends as well, the policy gives up, since loading it again
// could go on for ever.
TEST(RetryPolicy, ReloadsUpToTheLimitWithinTheSpanThenShowsTheErrorPageThenGivesUp) {
  // The cases keep views of this string as addresses, so it has to live as long as they do.
  const std::string service_error = error_page(kService);
  // The span slides. With ends at 0, 1 and 2 s, the end at 60 s finds only those at 1 and 2,
  // because one exactly 60 s old no longer counts. At 61 s the first end finds those at 2 and 60
  // and reloads; the second finds three and shows the error page. The count goes by window, not by
  // address: main's fourth end shows the error page although it has moved to another address.
  const struct {
    std::string_view name;
    std::vector<End> ends;
  } cases[] = {
      {"three ends in a minute reload, the fourth shows the error page",
       {{0s, "main", kService, Kind::Reload, kService},
        {1s, "main", kService, Kind::Reload, kService},
        {2s, "main", kService, Kind::Reload, kService},
        {3s, "main", kService, Kind::ShowError, service_error}}},
      {"the error page ending as well leaves the window alone",
       {{0s, "main", kService, Kind::Reload, kService},
        {1s, "main", kService, Kind::Reload, kService},
        {2s, "main", kService, Kind::Reload, kService},
        {3s, "main", kService, Kind::ShowError, service_error},
        {4s, "main", service_error, Kind::GiveUp, ""},
        // Yeniden dene brought the page back; ending again still within the span.
        {5s, "main", kService, Kind::ShowError, service_error}}},
      {"ends older than the span no longer count",
       {{0s, "main", kService, Kind::Reload, kService},
        {1s, "main", kService, Kind::Reload, kService},
        {2s, "main", kService, Kind::Reload, kService},
        {60s, "main", kService, Kind::Reload, kService},
        {61s, "main", kService, Kind::Reload, kService},
        {61s, "main", kService, Kind::ShowError, service_error},
        {200s, "main", kService, Kind::Reload, kService}}},
      {"an error page that ends alone is loaded again",
       {{0s, "main", service_error, Kind::Reload, service_error}}},
      {"each window has its own count",
       {{0s, "main", kService, Kind::Reload, kService},
        {0s, "main", kService, Kind::Reload, kService},
        {0s, "main", kService, Kind::Reload, kService},
        {0s, "settings", "orvan-app://app/settings.html", Kind::Reload,
         "orvan-app://app/settings.html"},
        {0s, "quick", "orvan-app://app/quick.html", Kind::Reload, "orvan-app://app/quick.html"},
        {0s, "main", "https://orvan.example/studio", Kind::ShowError,
         error_page("https://orvan.example/studio")}}},
      {"a window that never had a page has nothing to reload",
       {{0s, "main", "", Kind::GiveUp, ""}}},
  };
  for (const auto& c : cases) {
    // A fresh clock and policy for each case, so no count carries over.
    FakeClock time;
    RetryPolicy policy({3, 60s}, time.clock());
    const auto start = time.now;
    int index = 0;
    for (const End& end : c.ends) {
      // Times are measured from the start of the case, so the ends must be listed in order or the
      // clock would run backwards.
      time.now = start + end.at;
      const Step step = policy.on_terminated(end.label, end.address);
      EXPECT_EQ(step.kind, end.kind) << c.name << ", end #" << index;
      EXPECT_EQ(step.address, end.loads) << c.name << ", end #" << index;
      ++index;
    }
  }
}

// With a limit of 1 the second end already shows the error page. The clock stands still, so only
// forget can explain why the third end reloads.
TEST(RetryPolicy, AWindowOpenedAgainStartsAfresh) {
  FakeClock time;
  RetryPolicy policy({1, 60s}, time.clock());
  EXPECT_EQ(policy.on_terminated("settings", "orvan-app://app/settings.html").kind, Kind::Reload);
  EXPECT_EQ(policy.on_terminated("settings", "orvan-app://app/settings.html").kind,
            Kind::ShowError);
  policy.forget("settings");
  EXPECT_EQ(policy.on_terminated("settings", "orvan-app://app/settings.html").kind, Kind::Reload);
}

// Installs the recovery rules on a recording platform with a limit of 2 ends in 60 seconds, so the
// third end shows the error page.
class RecoveryRule : public testing::Test {
 protected:
  RecoveryRule() {
    policy = install(registries, platform, platform, log, {2, 60s}, time.clock()).value();
    // Passes simulated events to the window registry, which is how they get to the rules that
    // install has put there.
    platform.set_window_event_handler(
        [this](const WindowEvent& event) { return registries.windows.apply(event); });
  }

  // Reports the end of a window's web process. The verdict must be Proceed each time, as recovery
  // reacts to the event but does not hold it back.
  void end(std::string label, std::string address, ProcessEnd why = ProcessEnd::Crashed) {
    auto verdict = platform.simulate_window_event(WindowEvent{
        std::move(label), WindowEventKind::WebProcessTerminated, std::move(address), why});
    EXPECT_EQ(verdict, platform::EventVerdict::Proceed);
  }

  // Members are destroyed in reverse order: the policy goes before the clock it reads, and the log
  // before the folder it writes to.
  test_support::ScopedTempDir temp;
  Log log{temp.path()};
  FakeClock time;
  host::Registries registries;
  RecordingPlatform platform;
  std::unique_ptr<RetryPolicy> policy;
};

TEST_F(RecoveryRule, LogsEachEndAndLoadsWhatThePolicySays) {
  // Four ends give three loads: two reloads, then the error page, and nothing once the error page
  // itself ends. The log still gets two lines for each end, one for the cause and one for the step
  // taken.
  end("main", std::string(kService));
  end("main", std::string(kService));
  end("main", std::string(kService));
  end("main", error_page(kService));
  EXPECT_THAT(platform.calls(), ElementsAre("load main " + std::string(kService),
                                            "load main " + std::string(kService),
                                            "load main " + error_page(kService)));
  EXPECT_THAT(test_support::log_messages(temp.path()),
              ElementsAre("web süreci sonlandı: main (çöktü)", "sayfa yeniden yükleniyor: main",
                          "web süreci sonlandı: main (çöktü)", "sayfa yeniden yükleniyor: main",
                          "web süreci sonlandı: main (çöktü)", "hata sayfası açılıyor: main",
                          "web süreci sonlandı: main (çöktü)", "yeniden yükleme bırakıldı: main"));
}

TEST_F(RecoveryRule, TheLogLineSaysWhyTheProcessEnded) {
  end("quick", "orvan-app://app/quick.html", ProcessEnd::Crashed);
  end("main", std::string(kService), ProcessEnd::MemoryLimit);
  end("settings", "orvan-app://app/settings.html", ProcessEnd::Terminated);
  end("quick", "orvan-app://app/quick.html", ProcessEnd::Unknown);
  std::vector<std::string> ends;
  // Each end also logs the step taken, so only the lines that name a cause are kept.
  for (const auto& line : test_support::log_messages(temp.path())) {
    if (line.starts_with("web süreci")) ends.push_back(line);
  }
  EXPECT_THAT(ends, ElementsAre("web süreci sonlandı: quick (çöktü)",
                                "web süreci sonlandı: main (bellek sınırı aşıldı)",
                                "web süreci sonlandı: settings (durduruldu)",
                                "web süreci sonlandı: quick (bilinmeyen neden)"));
}

TEST_F(RecoveryRule, OtherEventsLoadNothing_AndAClosedWindowStartsAfresh) {
  // Two ends use up the limit, so a third would show the error page if the count were kept.
  end("settings", "orvan-app://app/settings.html");
  end("settings", "orvan-app://app/settings.html");
  // Drops the two reloads, so the checks below see only what the later events cause.
  platform.clear_calls();
  for (auto kind :
       {WindowEventKind::CloseRequested, WindowEventKind::FocusLost, WindowEventKind::Destroyed}) {
    EXPECT_EQ(platform.simulate_window_event("settings", kind), platform::EventVerdict::Proceed);
  }
  EXPECT_THAT(platform.calls(), IsEmpty());
  // Loads the page itself and not its error page, so the count was cleared although no time has
  // passed.
  end("settings", "orvan-app://app/settings.html");
  EXPECT_THAT(platform.calls(), ElementsAre("load settings orvan-app://app/settings.html"));
}

}  // namespace
}  // namespace orvan::recovery

namespace orvan::recovery {
namespace {

// Builds the event a failed load in the main window would send. The text is the system's own
// message and may be left out.
platform::WindowEvent failed(std::string address, platform::LoadFailure why,
                             std::string text = {}) {
  platform::WindowEvent event{"main", WindowEventKind::LoadFailed, std::move(address)};
  event.failure = why;
  event.failure_text = std::move(text);
  return event;
}

// Checks the address of the error page for each cause, then for a certificate with all its
// details, and the log lines that go with them.
TEST(LoadFailures, TheErrorPageNamesTheCauseAndTheCertificate) {
  using platform::LoadFailure;
  const std::string base = "orvan-app://app/error.html?adres=http%3A%2F%2F127.0.0.1%3A48160%2F";
  const struct {
    LoadFailure why;
    std::string_view key;
  } causes[] = {{LoadFailure::Refused, "ulasilamiyor"},  {LoadFailure::HostNotFound, "ad"},
                {LoadFailure::TimedOut, "zaman"},        {LoadFailure::NoNetwork, "ag"},
                {LoadFailure::Certificate, "sertifika"}, {LoadFailure::Other, "diger"}};
  // Each cause becomes a fixed key after the lost address; a failure without certificate details
  // adds nothing more.
  for (const auto& c : causes) {
    EXPECT_EQ(failure_page(failed("http://127.0.0.1:48160/", c.why)),
              base + "&neden=" + std::string(c.key));
  }
  // This address has a query of its own, which must be escaped so that it does not mix with the
  // error page's parameters.
  auto tls = failed("https://127.0.0.1:48443/sohbet?a=1", LoadFailure::Certificate);
  platform::CertificateProblem problem;
  problem.host = "127.0.0.1";
  // The ampersand and the non-ASCII letter test the escaping: left as it is, the ampersand would
  // end the subject and start a new parameter.
  problem.subject = "CN=orvan-demo,O=Örnek & Ortak";
  problem.issuer = "CN=orvan-demo";
  problem.not_before = 1767225600;
  problem.not_after = 1798761600;
  problem.untrusted = true;
  problem.wrong_host = true;
  tls.certificate = problem;
  // The two times go in as plain numbers, and only the faults that are set are listed, joined by
  // an escaped comma. In the subject a space becomes a plus sign and the ampersand %26.
  EXPECT_EQ(failure_page(tls),
            "orvan-app://app/error.html?adres=https%3A%2F%2F127.0.0.1%3A48443%2Fsohbet%3Fa%3D1"
            "&neden=sertifika&ana=127.0.0.1&konu=CN%3Dorvan-demo%2CO%3D%C3%96rnek+%26+Ortak"
            "&veren=CN%3Dorvan-demo&baslangic=1767225600&bitis=1798761600"
            "&sorun=guvenilmeyen%2Cbaska-ad");
  // The parameters added after the lost address must not disturb reading it back.
  EXPECT_EQ(lost_page_of(failure_page(tls)), "https://127.0.0.1:48443/sohbet?a=1");
  // The log shows the address and subject unescaped, with the same fault keys as the page.
  EXPECT_EQ(failure_log_line(tls),
            "sayfa açılamadı: https://127.0.0.1:48443/sohbet?a=1: sertifika kabul edilmedi "
            "(guvenilmeyen,baska-ad; konu CN=orvan-demo,O=Örnek & Ortak)");
  // Without a certificate the brackets hold the system's text instead; with no text either, the
  // line has no brackets, as the next test shows.
  EXPECT_EQ(failure_log_line(failed("http://127.0.0.1:48160/", LoadFailure::Refused,
                                    "Could not connect: Connection refused")),
            "sayfa açılamadı: http://127.0.0.1:48160/: sunucu bağlantıyı kabul etmedi "
            "(Could not connect: Connection refused)");
}

TEST_F(RecoveryRule, AFailedWebPageIsLoggedStoodInForAndItsReturnLogged) {
  // This failure must leave no trace in the log either: the three messages counted below all come
  // from the service's page.
  platform.simulate_window_event(
      failed("orvan-app://app/settings.html", platform::LoadFailure::Other));
  EXPECT_THAT(platform.calls(), IsEmpty()) << "the shell's own pages are not stood in for";

  platform.simulate_window_event(failed(std::string(kService), platform::LoadFailure::Refused));
  time.now += 7s;
  platform.simulate_window_event(failed(std::string(kService), platform::LoadFailure::Refused));
  time.now += 5s;
  // The error page's own commit comes first and must not pass for the return of the lost page.
  platform.simulate_window_event(
      {"main", WindowEventKind::PageCommitted, failure_page(failed(std::string(kService), {}))});
  platform.simulate_window_event({"main", WindowEventKind::PageCommitted, std::string(kService)});
  // A second commit of the same page logs nothing, as the return has already been reported.
  platform.simulate_window_event({"main", WindowEventKind::PageCommitted, std::string(kService)});
  const std::string page =
      failure_page(failed(std::string(kService), platform::LoadFailure::Refused));
  // Both failures load the error page, the repeated one included, and the commits add no load.
  EXPECT_THAT(platform.calls(), ElementsAre("load main " + page, "load main " + page));
  const auto messages = test_support::log_messages(temp.path());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0],
            "sayfa açılamadı: " + std::string(kService) + ": sunucu bağlantıyı kabul etmedi");
  // Counted from the first failure, not the latest: 7 s up to the second one and 5 s more make 12.
  EXPECT_EQ(messages[2], "sayfa geri geldi: " + std::string(kService) + " (12 sn sonra)");
}

// Only an event goes out, with a key for the reason, and no load is recorded: what to do next is
// left to the page in the main window.
TEST_F(RecoveryRule, TheNetworkBackReachesTheMainWindowsPage) {
  platform.network_back(platform::NetworkBack::Connected);
  platform.network_back(platform::NetworkBack::Resumed);
  EXPECT_THAT(platform.calls(), ElementsAre(R"(emit main network-back {"neden":"ag"})",
                                            R"(emit main network-back {"neden":"uyku"})"));
  EXPECT_THAT(
      test_support::log_messages(temp.path()),
      ElementsAre("ağ bağlantısı geri geldi", "uykudan uyanıldı: sayfalar yeniden deneniyor"));
}

}  // namespace
}  // namespace orvan::recovery

namespace orvan::recovery {
namespace {

TEST_F(RecoveryRule, ConnectionProblemAnswersTheCertificatesFaultsAndLogsThem) {
  const auto* command = registries.commands.find("connection_problem");
  // An ASSERT, because the pointer is dereferenced in the helper below.
  ASSERT_NE(command, nullptr);
  // Runs the command with a new reply each time, so an answer belongs to that call alone.
  const auto ask = [&] {
    auto reply = std::make_shared<test_support::RecordingReply>();
    (*command)(host::Args(nlohmann::json{{"address", "https://kurum.example/"}}), reply);
    return reply;
  };
  // No certificate problem is set yet, so the command resolves to null and does not fail.
  EXPECT_EQ(ask()->resolved(), "null");
  platform::CertificateProblem problem;
  problem.host = "kurum.example";
  problem.subject = "CN=kurum.example";
  problem.issuer = "CN=Kendi";
  problem.not_after = 1798761600;
  problem.untrusted = true;
  platform.certificate_problem_ = problem;
  // The keys are those of the error page's address, but the times are JSON numbers. not_before was
  // not set and comes out as 0, and only the fault that is set appears.
  EXPECT_EQ(ask()->resolved(),
            R"({"ana":"kurum.example","konu":"CN=kurum.example","veren":"CN=Kendi",)"
            R"("baslangic":0,"bitis":1798761600,"sorun":"guvenilmeyen"})");
  // Asks a third time with the problem unchanged. The log below still holds a single line, so a
  // repeated fault is not logged again and the earlier null answer was not logged at all.
  EXPECT_TRUE(ask()->resolved());
  EXPECT_THAT(test_support::log_messages(temp.path()),
              ElementsAre("sayfa açılamadı: https://kurum.example/: sertifika kabul edilmedi "
                          "(guvenilmeyen; konu CN=kurum.example)"));
}

}  // namespace
}  // namespace orvan::recovery
