/*
 * Runs the update check, the tray's check, the page commands and the schedule against fakes for
 * HTTP, installer and dialogs, and then looks at what the fakes recorded. The Flows fixture joins
 * them: context() builds the callbacks the flows use, and serve() sets the manifest and package
 * that the fake HTTP client returns. Flows may run on other threads, so the log and the list of
 * programs to start are kept under a mutex, and tests poll with wait_for before they assert.
 */
#include "update/flows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/recording_platform.h"
#include "support/result.h"
#include "support/temp_dir.h"
#include "update/feature.h"
#include "update/tools.h"

namespace orvan::update {
namespace {

using namespace std::chrono_literals;
using test_support::RecordingReply;

class FakeHttp : public HttpClient {
 public:
  // A URL without an entry fails like a host that cannot be resolved, so an empty map acts as a
  // machine that is offline.
  Result<HttpResponse> get(const HttpRequest& request) override {
    std::lock_guard lock(mutex);
    const auto it = answers.find(request.url);
    if (it == answers.end()) return error("Could not resolve host: u.example");
    return it->second;
  }
  std::mutex mutex;
  std::map<std::string, HttpResponse> answers;
};

class CountingInstaller : public Installer {
 public:
  // The call is counted before it waits, so a test can see that an installation is under way while
  // it is still held. The failure is looked at only after the wait.
  Result<std::filesystem::path> install(const Update& update, std::string_view) override {
    ++installs;
    if (hold) hold->wait(false);
    if (failure) return error(*failure);
    return std::filesystem::path("/opt/orvan") / update.version / "bin/orvan-desktop";
  }
  std::atomic<int> installs = 0;
  std::optional<std::string> failure;
  // Null means no waiting. The flag belongs to the test and must outlive every installation that
  // waits on it.
  std::atomic<bool>* hold = nullptr;  // each installation waits until it is true
};

class FakeDialogs : public platform::Dialogs {
 public:
  // Records the dialog and answers at once with accept, which is false unless a test sets it, so
  // an offer is declined by default.
  bool ask(const platform::MessageDialog& dialog) override {
    std::lock_guard lock(mutex);
    shown.push_back(dialog);
    return accept;
  }
  // The update flows never offer a choice.
  void choose(const platform::ChoiceDialog&, std::function<void(platform::Choice)> done) override {
    // Answers with an empty choice, so that a caller waiting for done would not hang.
    done({});
  }
  std::mutex mutex;
  std::vector<platform::MessageDialog> shown;
  bool accept = false;
};

constexpr const char* kEndpoint = "https://u.example/latest.json";
// Starts with the signature of an ar archive, the container of deb packages. These same bytes are
// signed, served and used for the announced length, so the three agree.
const std::string kPackage = "!<arch>\ndebian-binary";

class Flows : public test::SigningKeysTest {
 protected:
  // The base class must be set up first, because signing needs its key and directory. The package
  // never changes, so one signature does for the whole suite.
  static void SetUpTestSuite() {
    SigningKeysTest::SetUpTestSuite();
    signature_ = test::base64(key_->sign(dir_->path(), kPackage));
  }

  // The callbacks capture this, so neither the context nor a copy of it may be used after the
  // fixture is gone. make_updater reads setup_error_ at each call, which lets a test switch the
  // failure on or off after the context was handed over.
  FlowContext context() {
    FlowContext c;
    c.make_updater = [this]() -> Result<Updater> {
      if (setup_error_) return error(*setup_error_);
      UpdaterOptions o{kEndpoint, key_->public_base64(), "0.3.0", ArtifactKind::deb};
      return Updater::create(o, http_, installer_);
    };
    c.dialogs = &dialogs_;
    c.log = [this](std::string_view line) {
      std::lock_guard lock(log_mutex_);
      log_.emplace_back(line);
    };
    c.end_program = [this](const std::filesystem::path& next) {
      std::lock_guard lock(log_mutex_);
      ended_with_.push_back(next);
    };
    c.current_version = "0.3.0";
    return c;
  }

  // notes_json is pasted in as raw JSON, so a text needs its own quotes, as in R"("Notlar")", and
  // the default gives a null. A later call replaces the earlier answers, which is how tests move
  // from one offered version to another.
  void serve(const std::string& version, const std::string& notes_json = "null") {
    std::lock_guard lock(http_->mutex);
    http_->answers[kEndpoint] = HttpResponse{
        200,
        "OK",
        R"({"version": ")" + version + R"(", "notes": )" + notes_json +
            R"(, "platforms": {"linux-x86_64": {"url": "https://u.example/a.deb", "signature": ")" +
            signature_ + R"("}}})",
        {}};
    http_->answers["https://u.example/a.deb"] = HttpResponse{200, "OK", kPackage, kPackage.size()};
  }

  // Returns a copy, so the caller can compare it without holding the mutex.
  std::vector<std::string> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  // The programs the flows ended the shell for, to be started next.
  std::vector<std::filesystem::path> ended() {
    std::lock_guard lock(log_mutex_);
    return ended_with_;
  }

  // Polls for up to 500 times 10 ms, about five seconds, and returns silently when the time is up.
  // The caller must assert the condition afterwards, and the condition must take whatever lock its
  // data needs.
  static void wait_for(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  }

  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>();
  std::shared_ptr<CountingInstaller> installer_ = std::make_shared<CountingInstaller>();
  FakeDialogs dialogs_;
  // While set, make_updater fails with this text before an Updater exists.
  std::optional<std::string> setup_error_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::vector<std::filesystem::path> ended_with_;  // under log_mutex_
  static inline std::string signature_;
};

// Notes with text get a paragraph of their own. Notes of nothing but white space are treated like
// absent ones, and the question stays on one line.
TEST(InstallQuestion, NotesOnlyWhenNotBlank) {
  EXPECT_EQ(install_question("0.4.0", std::string("Hızlı Sor düzeltildi.")),
            "Orvan 0.4.0 hazır.\n\nHızlı Sor düzeltildi.\n\nŞimdi kurulup yeniden başlatılsın mı?");
  EXPECT_EQ(install_question("0.4.0", std::string(" \n\t ")),
            "Orvan 0.4.0 hazır. Şimdi kurulup yeniden başlatılsın mı?");
  EXPECT_EQ(install_question("0.4.0", std::nullopt),
            "Orvan 0.4.0 hazır. Şimdi kurulup yeniden başlatılsın mı?");
}

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Two limits apply, 2,000 characters and 30 lines, and whichever is reached first cuts the notes
// and adds an ellipsis. For "x\n" repeated 2,500 times the line limit wins: 29 full lines, then
// "x…".
TEST(InstallQuestion, NotesAreBoundedOnACharacterBoundary) {
  // Ends in a line break. Without that break it is exactly 30 lines and passes unchanged; with
  // "son" added it has 31, so the last line and the break before it give way to the ellipsis.
  const std::string thirty_lines = repeat("satır\n", 30);
  struct Case {
    std::string notes;
    std::string shown;
  };
  const Case cases[] = {
      {"kısa", "kısa"},
      {repeat("a", 2000), repeat("a", 2000)},
      {repeat("a", 2001), repeat("a", 2000) + "…"},
      // Two-byte characters: cut after 2,000 characters, not 2,000 bytes, and never inside one.
      {repeat("ğ", 1500), repeat("ğ", 1500)},
      {repeat("ğ", 2500), repeat("ğ", 2000) + "…"},
      {thirty_lines + "son", thirty_lines.substr(0, thirty_lines.size() - 1) + "…"},
      {thirty_lines.substr(0, thirty_lines.size() - 1),
       thirty_lines.substr(0, thirty_lines.size() - 1)},
      {repeat("x\n", 2500), repeat("x\n", 29) + "x…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_notes(c.notes), c.shown) << c.notes.substr(0, 40);
    EXPECT_EQ(install_question("0.4.0", c.notes),
              "Orvan 0.4.0 hazır.\n\n" + c.shown + "\n\nŞimdi kurulup yeniden başlatılsın mı?");
  }
}

// Holds one installation inside the fake installer, tries to start two more by different routes,
// then releases it and checks that a new one is accepted.
TEST_F(Flows, OneInstallationAtATime) {
  serve("0.4.0");
  dialogs_.accept = true;
  std::atomic<bool> release = false;
  installer_->hold = &release;
  const FlowContext shared = context();
  std::jthread first([&] { EXPECT_TRUE(run_update_check(shared, {})); });
  // The count rises only inside install(), so from here on the first check is known to be in the
  // middle of its installation.
  wait_for([&] { return installer_->installs == 1; });
  ASSERT_EQ(installer_->installs, 1);

  // The settings page's command, while the tray's installation runs: refused at once.
  host::Registries registries;
  // Declared empty here and filled after releaser exists. Locals are destroyed in reverse order,
  // so releaser frees the held installation before updates is destroyed.
  std::unique_ptr<Updates> updates;
  // Lets the held installation end before the feature's threads and the first check are waited for,
  // also when an assertion ends the test early.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() {
      flag = true;
      flag.notify_all();
    }
  } releaser{release};
  updates = install(registries, shared, false).value();
  auto reply = std::make_shared<RecordingReply>();
  (*registries.commands.find("install_update"))(host::Args(nlohmann::json::object(), "settings"),
                                                reply);
  ASSERT_TRUE(reply->wait_answered());
  EXPECT_EQ(reply->rejected(), std::string(kInstallBusy));
  // And a second check of the tray's: its dialog says so.
  EXPECT_EQ(test_support::error_of(run_update_check(shared, {})), std::string(kInstallBusy));
  EXPECT_EQ(installer_->installs, 1);

  release = true;
  // A thread blocked in an atomic wait need not notice the store by itself; the notification wakes
  // it.
  release.notify_all();
  // The first check must have returned before the ended programs are counted.
  first.join();
  EXPECT_EQ(ended().size(), 1u);
  // Once it has ended, the next one may run.
  EXPECT_TRUE(run_update_check(shared, {}));
  // The installer's hold still points to release, which is now true, so this installation did not
  // wait.
  EXPECT_EQ(installer_->installs, 2);
}

// The outcome has two levels: whether the check worked, and inside it whether a newer version was
// found. Serving the current 0.3.0 gives success holding false.
TEST_F(Flows, UpToDateIsLoggedWithoutADialog) {
  serve("0.3.0");
  const auto outcome = run_update_check(context());
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(*outcome);
  EXPECT_EQ(log(), std::vector<std::string>{"güncelleme denetimi: güncel"});
  EXPECT_TRUE(dialogs_.shown.empty());
}

// The outcome is true because an update was found, even though it was declined. The v of "v0.3.1"
// is gone in both the log and the dialog.
TEST_F(Flows, DeclinedOfferInstallsNothing) {
  serve("v0.3.1", R"("Notlar")");
  const auto outcome = run_update_check(context());
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(*outcome);
  EXPECT_EQ(log(), std::vector<std::string>{"güncelleme denetimi: yeni sürüm 0.3.1"});
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Yeni sürüm");
  EXPECT_EQ(dialogs_.shown[0].text, install_question("0.3.1", std::string("Notlar")));
  EXPECT_EQ(dialogs_.shown[0].kind, platform::DialogKind::information);
  EXPECT_EQ(dialogs_.shown[0].buttons, (std::vector<std::string>{"Şimdi güncelle", "Sonra"}));
  EXPECT_EQ(installer_->installs, 0);
  EXPECT_TRUE(ended().empty());
}

// The path handed to end_program is the one the installer returned, built from the offered
// version.
TEST_F(Flows, AcceptedOfferInstallsAndEnds) {
  serve("0.4.0");
  dialogs_.accept = true;
  EXPECT_TRUE(run_update_check(context()));
  EXPECT_EQ(installer_->installs, 1);
  EXPECT_EQ(ended(), std::vector<std::filesystem::path>{"/opt/orvan/0.4.0/bin/orvan-desktop"});
}

// Three failures run one after another on the same fixture, so the log and the dialogs add up.
// That is why the later steps look at the last dialog and expect the log to keep its single line.
TEST_F(Flows, FailuresOfTheTrayCheck) {
  // The check fails: logged, then a warning.
  tray_check(context());
  EXPECT_EQ(log(), std::vector<std::string>{
                       "güncelleme denetimi: HATA Could not resolve host: u.example"});
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Güncelleme");
  EXPECT_EQ(dialogs_.shown[0].kind, platform::DialogKind::warning);
  EXPECT_EQ(dialogs_.shown[0].text, "Güncelleme denetlenemedi: Could not resolve host: u.example");
  EXPECT_TRUE(dialogs_.shown[0].buttons.empty());

  // The set-up fails: nothing logged, a warning.
  setup_error_ = "bad key";
  tray_check(context());
  EXPECT_EQ(log().size(), 1u);
  EXPECT_EQ(dialogs_.shown.back().text, "Güncelleme denetlenemedi: bad key");

  // The installation fails after consent: a warning, the program goes on.
  setup_error_.reset();
  serve("0.4.0");
  dialogs_.accept = true;
  installer_->failure = "apt-get install ended with status 100";
  tray_check(context());
  EXPECT_EQ(dialogs_.shown.back().text,
            "Güncelleme denetlenemedi: apt-get install ended with status 100");
  EXPECT_TRUE(ended().empty());
}

// A 204 answer carries no manifest and counts as up to date. The tray's check then says so in a
// dialog, which run_update_check alone does not.
TEST_F(Flows, UpToDateDialogOfTheTrayCheck) {
  http_->answers[kEndpoint] = HttpResponse{204, "No Content", "", 0};
  tray_check(context());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "Orvan 0.3.0 güncel.");
  EXPECT_EQ(dialogs_.shown[0].kind, platform::DialogKind::information);
  EXPECT_EQ(log(), std::vector<std::string>{"güncelleme denetimi: güncel"});
}

TEST_F(Flows, CommandsAnswerLaterWithoutDialogsOrLog) {
  host::Registries registries;
  auto updates = install(registries, context(), false).value();
  // Runs a command as the settings page would and waits for its reply, since the answer may come
  // from another thread.
  const auto call = [&](const char* name) {
    auto reply = std::make_shared<RecordingReply>();
    (*registries.commands.find(name))(host::Args(nlohmann::json::object(), "settings"), reply);
    wait_for([&] { return reply->answers() > 0; });
    return reply;
  };

  serve("0.4.0", R"("Yeni")");
  EXPECT_EQ(call("check_update")->resolved(), R"({"version":"0.4.0","notes":"Yeni"})");
  serve("0.4.0");
  EXPECT_EQ(call("check_update")->resolved(), R"({"version":"0.4.0","notes":null})");
  serve("0.3.0");
  EXPECT_EQ(call("check_update")->resolved(), "null");
  // With nothing newer on offer, install_update resolves to null and never reaches the installer.
  EXPECT_EQ(call("install_update")->resolved(), "null");
  EXPECT_EQ(installer_->installs, 0);
  http_->answers.clear();
  EXPECT_EQ(call("check_update")->rejected(), "Could not resolve host: u.example");
  setup_error_ = "bad key";
  EXPECT_EQ(call("install_update")->rejected(), "bad key");
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(dialogs_.shown.empty());

  // An installation ends the program; the page gets no answer.
  setup_error_.reset();
  serve("0.4.0");
  // The call helper is not used here: no answer is expected, so it would poll for its full five
  // seconds. The end of the program is awaited instead.
  auto reply = std::make_shared<RecordingReply>();
  (*registries.commands.find("install_update"))(host::Args(nlohmann::json::object(), "settings"),
                                                reply);
  wait_for([&] { return !ended().empty(); });
  EXPECT_EQ(ended(), std::vector<std::filesystem::path>{"/opt/orvan/0.4.0/bin/orvan-desktop"});
  EXPECT_EQ(installer_->installs, 1);
  EXPECT_EQ(reply->answers(), 0);
}

TEST_F(Flows, ScheduleRepeatsUntilTheRunnerEnds) {
  serve("0.3.0");
  {
    WorkerThreads runner;
    start_schedule(runner, context(), 20ms, 30ms);
    EXPECT_TRUE(log().empty());  // not before the first wait
    wait_for([&] { return log().size() >= 3; });
    EXPECT_GE(log().size(), 3u);
  }
  // Read after the runner was destroyed, so no check may add to the log any more. The 100 ms pause
  // spans about three periods of 30 ms, enough for a surviving loop to show itself.
  const size_t after = log().size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log().size(), after);  // stopped with the runner
}

TEST_F(Flows, TrayItemAndScheduleAreRegistered) {
  serve("0.3.0");
  host::Registries registries;
  auto updates = install(registries, context(), false).value();
  EXPECT_TRUE(registries.menu.run("update"));
  wait_for([&] {
    // Released when the condition returns. The test takes the same mutex again below, and a
    // std::mutex must not be locked twice by one thread.
    std::lock_guard lock(dialogs_.mutex);
    return !dialogs_.shown.empty();
  });
  std::lock_guard lock(dialogs_.mutex);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "Orvan 0.3.0 güncel.");
}

}  // namespace
}  // namespace orvan::update
