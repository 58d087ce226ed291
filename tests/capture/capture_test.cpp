/*
 * Follows a screen capture from the platform's result to what the chat page, the log and the
 * callers get. outcome_of turns a result into an image as a data URL or into a message, and
 * log_line and page_script turn that outcome into text. ScreenshotToChat runs the whole flow,
 * first directly on a recording platform and then through the installed commands and tray item,
 * where captures run on their own thread. There a gated platform holds a capture open, so that the
 * tests can act in the middle of it. One capture runs at a time, and destroying the
 * ScreenshotToChat stops and joins it.
 */
#include "capture/capture.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture/feature.h"
#include "capture/outcome.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan::capture {
namespace {

using platform::ScreenCaptureResult;
using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::RecordingReply;
using test_support::ScopedTempDir;
using testing::ElementsAre;
using testing::IsEmpty;
using Kind = ScreenCaptureResult::Kind;
namespace fs = std::filesystem;

// The eight bytes every PNG starts with; the check needs all of them.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
// A PNG's first bytes are all the shell looks at.
const std::string kPng = kPngSignature + std::string("\0\0\0\rIHDR", 8);
// The 16 bytes of kPng become 24 base64 characters, the last two of them padding. With the 22
// characters of the prefix the URL is 46 long, the number the log lines below show.
const std::string kPngDataUrl = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==";

// A result as the platform would return it after a successful capture. The bytes are not checked
// here, so a test can also pass something that is no picture.
ScreenCaptureResult image(std::string bytes) {
  return {Kind::Image, std::move(bytes), {}, {}};
}
// A result without a picture. detail is the reason for a failure and ends up in the message the
// user sees.
ScreenCaptureResult of_kind(Kind kind, std::string detail = {}) {
  return {kind, {}, {}, std::move(detail)};
}

// --- Data URL ---------------------------------------------------------------------------------

TEST(PngDataUrl, ChecksTheSignatureAndEncodesTheFile) {
  EXPECT_TRUE(has_png_signature(kPng));
  // One byte short of the signature must be refused, not read past its end.
  EXPECT_FALSE(has_png_signature(kPngSignature.substr(0, 7)));
  EXPECT_FALSE(has_png_signature("GIF89a\0\0"));
  EXPECT_EQ(png_data_url(kPng), kPngDataUrl);
}

// --- Outcome, log line and script -------------------------------------------------------------

TEST(Outcome, OfEveryKindOfCaptureResult) {
  ScreenCaptureResult no_tool = of_kind(Kind::NoTool);
  // The message lists the tools in this order and joins the last one with "veya", so the user can
  // pick one to install.
  no_tool.tools = {"gnome-screenshot", "spectacle", "flameshot", "maim", "scrot"};
  struct Case {
    ScreenCaptureResult result;
    bool is_image;
    std::string text;
  } cases[] = {
      {image(kPng), true, kPngDataUrl},
      {image("not a picture"), false, "Ekran görüntüsü alınamadı: görüntü dosyası PNG değil."},
      {image(""), false, "Ekran görüntüsü alınamadı: görüntü dosyası PNG değil."},
      {of_kind(Kind::Cancelled), false, "iptal"},
      {of_kind(Kind::TooLarge), false, "Ekran görüntüsü çok büyük: en fazla 25 MB gönderilebilir."},
      {no_tool, false,
       "Ekran görüntüsü alınamadı: ekran görüntüsü aracı bulunamadı (gnome-screenshot, "
       "spectacle, flameshot, maim veya scrot kurun)."},
      {of_kind(Kind::Failed, "scrot hata ile bitti"), false,
       "Ekran görüntüsü alınamadı: scrot hata ile bitti"},
  };
  for (const auto& c : cases) {
    // The kind alone does not decide: a result of kind Image still becomes an error when its bytes
    // lack the PNG signature, and an empty file is treated the same way.
    const Outcome outcome = outcome_of(c.result);
    EXPECT_EQ(outcome.is_image(), c.is_image) << c.text;
    EXPECT_EQ(outcome.text, c.text);
  }
}

TEST(Outcome, RefusesPicturesBeyond25Megabytes) {
  std::string largest = kPng;
  // Only the beginning has to look like a PNG, so padding with x is enough to reach the limit.
  // Exactly kMaxImageBytes is accepted and one byte more is refused. The limit applies to the
  // picture, not to its longer base64 text.
  largest.resize(kMaxImageBytes, 'x');
  EXPECT_EQ(kMaxImageBytes, 25u * 1024 * 1024);
  EXPECT_TRUE(outcome_of(image(largest)).is_image());
  largest.push_back('x');
  const Outcome refused = outcome_of(image(largest));
  EXPECT_FALSE(refused.is_image());
  EXPECT_EQ(refused.text, "Ekran görüntüsü çok büyük: en fazla 25 MB gönderilebilir.");
}

TEST(Outcome, LogLineAndScriptForTheMainWindow) {
  // The log counts the characters of the data URL, not the bytes of the picture: 22 for the prefix
  // and 1000 for the data make 1022.
  const std::string long_url = "data:image/png;base64," + std::string(1000, 'A');
  struct Case {
    Outcome outcome;
    std::string log;
    std::optional<std::string> script;
  } cases[] = {
      {Outcome::image(kPngDataUrl), "ekran görüntüsü: 46 bayt",
       "window.__orvanDesktop && window.__orvanDesktop.attachImage(\"" + kPngDataUrl + "\")"},
      {Outcome::image(long_url), "ekran görüntüsü: 1022 bayt",
       "window.__orvanDesktop && window.__orvanDesktop.attachImage(\"" + long_url + "\")"},
      {Outcome::cancelled(), "ekran görüntüsü: iptal", std::nullopt},
      {Outcome::busy(), "ekran görüntüsü: Zaten bir ekran görüntüsü alınıyor.", std::nullopt},
      {Outcome::error("veri dizini bulunamadı"), "ekran görüntüsü: veri dizini bulunamadı",
       "window.__orvanDesktop && window.__orvanDesktop.toast(\"veri dizini bulunamadı\")"},
      // Quotes, backslashes and line breaks stay inside the string literal.
      {Outcome::error("a\"b\\c\n</script>'"), "ekran görüntüsü: a\"b\\c\n</script>'",
       "window.__orvanDesktop && window.__orvanDesktop.toast(\"a\\\"b\\\\c\\n</script>'\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_line(c.outcome), c.log);
    // A cancel and a busy answer have no script, so the page shows nothing for them although both
    // are logged. The scripts test window.__orvanDesktop first, so a page that has not set it up
    // is left without an error.
    EXPECT_EQ(page_script(c.outcome), c.script) << c.log;
  }
}

// --- The flow on the recording platform -------------------------------------------------------

class FlowTest : public testing::Test {
 protected:
  // The platform's local data folder and the log share the temporary folder. The main window
  // starts hidden, so the flow has to bring it up itself.
  FlowTest() {
    platform.set_local_dir(temp.path());
    platform.add_window("main", /*visible=*/false);
  }

  // The text the recording platform keeps for one capture: the scratch folder, a space and the
  // largest size allowed.
  std::string capture_request() const {
    return (temp.path() / "dev.orvan.desktop").string() + " " + std::to_string(kMaxImageBytes);
  }
  std::vector<std::string> log() const { return log_messages(temp.path()); }

  // Has to stay above log_file, which is built from its path; members are initialised in the order
  // they are declared.
  ScopedTempDir temp;
  RecordingPlatform platform;
  Log log_file{temp.path()};
};

// The page gets the picture before the window comes forward, and ElementsAre checks that order as
// well. A minimised window stays minimised.
TEST_F(FlowTest, AnImageIsAttachedAndTheWindowShownAndFocusedButNotUnminimised) {
  platform.queue_capture(image(kPng));
  platform.window("main")->minimized = true;
  ScreenshotToChat(platform, log_file).run_flow();
  EXPECT_THAT(platform.capture_requests(), ElementsAre(capture_request()));
  EXPECT_THAT(platform.calls(), ElementsAre("eval main window.__orvanDesktop && "
                                            "window.__orvanDesktop.attachImage(\"" +
                                                kPngDataUrl + "\")",
                                            "bring_forward main"));
  EXPECT_TRUE(platform.window("main")->minimized);
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: 46 bayt"));
  // The capture's scratch folder is made first.
  EXPECT_TRUE(fs::is_directory(temp.path() / "dev.orvan.desktop"));
}

TEST_F(FlowTest, AnErrorIsToastedAndACancelShowsNothing) {
  platform.queue_capture(of_kind(Kind::Failed, "portal \"x\""));
  platform.queue_capture(of_kind(Kind::Cancelled));
  // Both runs use the same object, so this also shows that a finished flow leaves it ready for the
  // next one.
  ScreenshotToChat flows(platform, log_file);
  flows.run_flow();
  flows.run_flow();
  EXPECT_THAT(platform.capture_requests(), ElementsAre(capture_request(), capture_request()));
  // Two captures lead to one pair of calls, both from the failure; the cancel neither runs a
  // script nor brings the window forward. The quotes in the reason are escaped for the script but
  // stand as they are in the log.
  EXPECT_THAT(platform.calls(),
              ElementsAre("eval main window.__orvanDesktop && window.__orvanDesktop.toast("
                          "\"Ekran görüntüsü alınamadı: portal \\\"x\\\"\")",
                          "bring_forward main"));
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: Ekran görüntüsü alınamadı: portal \"x\"",
                                 "ekran görüntüsü: iptal"));
}

TEST_F(FlowTest, WithoutAMainWindowOnlyTheLogLineIsWritten) {
  platform.remove_window("main");
  platform.queue_capture(image(kPng));
  ScreenshotToChat(platform, log_file).run_flow();
  // The missing window is no reason to skip the capture: it is taken and logged, and only the part
  // that needs a window falls away.
  EXPECT_THAT(platform.capture_requests(), ElementsAre(capture_request()));
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: 46 bayt"));
}

TEST_F(FlowTest, WithoutALocalDataFolderNothingIsCapturedAndTheReasonIsToasted) {
  // Without this folder there is no place for the scratch files, so the flow ends before it asks
  // the platform. The picture queued below must stay unused.
  platform.set_local_dir(std::nullopt);
  platform.queue_capture(image(kPng));
  ScreenshotToChat(platform, log_file).run_flow();
  EXPECT_THAT(platform.capture_requests(), IsEmpty());
  EXPECT_THAT(platform.calls(),
              ElementsAre("eval main window.__orvanDesktop && "
                          "window.__orvanDesktop.toast(\"veri dizini bulunamadı\")",
                          "bring_forward main"));
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: veri dizini bulunamadı"));
}

TEST_F(FlowTest, TheWindowPartRunsAsOneTaskOnTheUiThread) {
  // Tasks for the UI thread are kept back until run_ui_tasks, which returns how many it ran. One
  // task with two calls means that nothing else on that thread can come between the script and
  // bringing the window forward.
  platform.hold_ui_tasks();
  platform.queue_capture(image(kPng));
  ScreenshotToChat(platform, log_file).run_flow();
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_EQ(platform.run_ui_tasks(), 1u);
  EXPECT_THAT(platform.calls(), testing::SizeIs(2));
}

// --- Threads: commands, tray item, shutting down ------------------------------------------------

// A capture that lasts until the test lets it end, or until it is asked to stop.
class GatedPlatform : public RecordingPlatform {
 public:
  // Reports the start, waits at the gate and then hands over to the base class, which records the
  // request and returns the queued result. A capture stopped at the gate therefore leaves no
  // request behind and uses up no result.
  ScreenCaptureResult capture_screen_area(const fs::path& dir, std::size_t max_bytes,
                                          std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    // The wait gives back the value of open_, so it is false only when a stop was requested while
    // the gate was still closed.
    if (!changed_.wait(lock, stop, [this] { return open_; })) return of_kind(Kind::Cancelled);
    // The base class runs without the lock, so the test can call started or open meanwhile.
    lock.unlock();
    return RecordingPlatform::capture_screen_area(dir, max_bytes, stop);
  }
  // The gate stays open for later captures too. Since the flag is kept, it may also be opened
  // before a capture starts.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  // Lets a test go on only once a capture has really reached the gate. The ten seconds are there
  // to fail the test instead of hanging it; a failure here returns from this helper only, not from
  // the test.
  void wait_started(int count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= count; }));
  }

 private:
  std::mutex mutex_;
  // The _any variant is needed because only it can wait with a stop token.
  std::condition_variable_any changed_;
  bool open_ = false;
  int started_ = 0;
};

// Uses the feature as the shell does, through the registries that install fills, so the threads
// and the rule of one capture at a time are part of what is tested.
class ThreadedTest : public testing::Test {
 protected:
  ThreadedTest() {
    platform.set_local_dir(temp.path());
    platform.add_window("main");
  }

  // Runs a command on the test's thread with empty arguments. The reply is shared because the
  // capture's thread may answer it after the command has returned.
  std::shared_ptr<RecordingReply> call(const std::string& command) {
    auto reply = std::make_shared<RecordingReply>();
    (*registries.commands.find(command))(host::Args(nlohmann::json::object()), reply);
    return reply;
  }
  std::vector<std::string> log() const { return log_messages(temp.path()); }
  // The log is written by another thread, so it is polled. Giving up after ten seconds is silent;
  // the check that follows in the test then fails and shows what was logged.
  void wait_for_log_lines(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ScopedTempDir temp;
  GatedPlatform platform;
  Log log_file{temp.path()};
  host::Registries registries;
  // Declared last so that it is destroyed first: its thread is joined while the platform, the log
  // and the registries it uses still exist.
  std::unique_ptr<ScreenshotToChat> flows = install(registries, platform, log_file).value();
};

TEST_F(ThreadedTest, ScreenshotToChatAnswersNullWhileTheCaptureWaitsForTheUser) {
  platform.queue_capture(image(kPng));
  auto reply = call("screenshot_to_chat");
  // Read without waiting, so the answer has to be there when the command returns. The empty log
  // further down shows that the flow itself has not ended yet.
  EXPECT_EQ(reply->answers(), 1);
  EXPECT_EQ(reply->resolved(), "null");
  platform.wait_started(1);
  EXPECT_THAT(log(), IsEmpty());
  platform.open();
  wait_for_log_lines(1);
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: 46 bayt"));
}

TEST_F(ThreadedTest, CaptureScreenAnswersTheDataUrlOrFailsWithTheMessage) {
  platform.queue_capture(image(kPng));
  platform.queue_capture(of_kind(Kind::Cancelled));
  platform.open();
  auto first = call("capture_screen");
  // The second command must not start before the first has ended, or it would be refused as busy
  // instead of taking the queued cancel.
  ASSERT_TRUE(first->wait_answered());
  auto second = call("capture_screen");
  // After the join the second answer is there to be read without waiting. The gate is already
  // open, so a stop that arrives early does not keep the second capture from reaching the queued
  // result.
  flows.reset();  // joins
  EXPECT_EQ(first->answers(), 1);
  EXPECT_EQ(first->resolved(), "\"" + kPngDataUrl + "\"");
  EXPECT_EQ(second->answers(), 1);
  EXPECT_EQ(second->rejected(), "iptal");
  // The command neither logs nor touches the main window.
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_THAT(platform.capture_requests(), testing::SizeIs(2));
  EXPECT_THAT(platform.calls(), IsEmpty());
}

// Every trigger while the user picks an area is answered at once, without a second capture (or
// thread) of its own; once the capture ends the next one starts.
TEST_F(ThreadedTest, OneCaptureAtATimeTheOthersAreAnsweredAtOnce) {
  platform.queue_capture(image(kPng));
  platform.queue_capture(of_kind(Kind::Cancelled));
  auto waiting = call("capture_screen");
  // From here on a capture is known to be waiting at the gate, so each trigger below meets a busy
  // shell.
  platform.wait_started(1);
  std::vector<std::shared_ptr<RecordingReply>> refused;
  for (int i = 0; i < 50; ++i) refused.push_back(call("capture_screen"));
  auto flow = call("screenshot_to_chat");
  // The tray item counts as run even though its capture is refused; the refusal shows only in the
  // log.
  EXPECT_TRUE(registries.menu.run("screenshot"));
  for (const auto& reply : refused) EXPECT_EQ(reply->rejected(), kBusy);
  EXPECT_EQ(flow->resolved(), "null");
  // One line comes from screenshot_to_chat and one from the tray item. The fifty refused
  // capture_screen commands write none, because their callers get the message as the answer.
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: Zaten bir ekran görüntüsü alınıyor.",
                                 "ekran görüntüsü: Zaten bir ekran görüntüsü alınıyor."));
  EXPECT_EQ(waiting->answers(), 0);
  EXPECT_EQ(platform.started(), 1);

  platform.open();
  ASSERT_TRUE(waiting->wait_answered());
  EXPECT_EQ(waiting->resolved(), "\"" + kPngDataUrl + "\"");
  // The gate is still open, so this capture runs straight through. Its "iptal" is the second
  // queued result and not kBusy, which proves that it was really taken.
  auto next = call("capture_screen");
  ASSERT_TRUE(next->wait_answered());
  EXPECT_EQ(next->rejected(), "iptal");
  // Of the 54 triggers in this test only the first and the last reached the platform.
  EXPECT_THAT(platform.capture_requests(), testing::SizeIs(2));
  EXPECT_THAT(platform.calls(), IsEmpty());
}

TEST_F(ThreadedTest, TheTrayItemStartsTheFlow) {
  platform.queue_capture(of_kind(Kind::Cancelled));
  // Opened beforehand, as this test has nothing to do while the capture runs.
  platform.open();
  EXPECT_TRUE(registries.menu.run("screenshot"));
  wait_for_log_lines(1);
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: iptal"));
}

TEST_F(ThreadedTest, ClosingTheShellStopsTheWaitingCaptureWithoutTouchingTheWindows) {
  // No result is queued and the gate stays closed, so the capture can only end through the stop
  // that the reset below brings.
  call("screenshot_to_chat");
  platform.wait_started(1);
  flows.reset();
  // The join in reset makes it fine to read the log at once. A stopped capture counts as a cancel:
  // it is logged, but no window is touched.
  EXPECT_THAT(log(), ElementsAre("ekran görüntüsü: iptal"));
  EXPECT_THAT(platform.calls(), IsEmpty());
}

}  // namespace
}  // namespace orvan::capture
