// The feature on the platform double: the log's line on what the start moved, and the command
// that deletes the site data and only then reloads the main window.
#include "site_data/feature.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan::site_data {
namespace {

using platform::MoveOutcome;
using platform::WebDataMove;

// Checks the one-line report built from a list of folder moves, then drives the installed feature
// end to end. A test scripts the recording platform, installs the feature, may send the clear
// command, and compares three records: the platform's calls, the reply's answers and the messages
// in a log file under a temporary folder. The moves have to be set before installing, because
// their log line is expected as soon as that is done.
const std::string kOldData = "/h/.local/share/orvan-desktop";
const std::string kNewData = "/h/.local/share/dev.orvan.desktop/web";
const std::string kOldCache = "/h/.cache/orvan-desktop";
const std::string kNewCache = "/h/.cache/dev.orvan.desktop/web";

// The error also goes with a success: Moved with a text means the data arrived but the old folder
// could not be deleted.
WebDataMove data(MoveOutcome outcome, std::string error = {}) {
  return {kOldData, kNewData, outcome, std::move(error)};
}
WebDataMove cache(MoveOutcome outcome, std::string error = {}) {
  return {kOldCache, kNewCache, outcome, std::move(error)};
}

TEST(MoveLogLine, SaysInOneLineWhatBecameOfEachFolderAndNothingWhenNothingWasThere) {
  // No value means no line at all, not an empty one. A Nothing entry is dropped together with its
  // separator, so Nothing plus Moved gives a single part without "; ".
  const std::vector<std::pair<std::vector<WebDataMove>, std::optional<std::string>>> cases = {
      {{}, std::nullopt},
      {{data(MoveOutcome::Nothing), cache(MoveOutcome::Nothing)}, std::nullopt},
      {{data(MoveOutcome::Moved), cache(MoveOutcome::Moved)},
       "eski site verileri: " + kOldData + " → " + kNewData + " taşındı; " + kOldCache + " → " +
           kNewCache + " taşındı"},
      {{data(MoveOutcome::Nothing), cache(MoveOutcome::Moved, "Permission denied")},
       "eski site verileri: " + kOldCache + " → " + kNewCache +
           " taşındı (eski klasör silinemedi: Permission denied)"},
      {{data(MoveOutcome::Occupied), cache(MoveOutcome::Nothing)},
       "eski site verileri: " + kOldData + " taşınmadı: " + kNewData + " dolu"},
      {{data(MoveOutcome::NotAFolder)},
       "eski site verileri: " + kOldData + " taşınmadı: klasör değil"},
      {{data(MoveOutcome::Failed, "No space left on device"), cache(MoveOutcome::Moved)},
       "eski site verileri: " + kOldData + " → " + kNewData +
           " taşınamadı: No space left on device; " + kOldCache + " → " + kNewCache + " taşındı"},
  };
  for (const auto& [moves, line] : cases) {
    EXPECT_EQ(move_log_line(moves), line) << (line ? *line : "none");
  }
}

class SiteDataFeature : public testing::Test {
 protected:
  // ASSERT_TRUE returns from this helper only, so the test body still runs on after a failed
  // install.
  void install_feature() {
    installed_ = install(registries_, platform_, main_, log_);
    ASSERT_TRUE(installed_);
  }
  // ASSERT macros need a void function, hence EXPECT and the null check: with no command
  // registered, the test gets back a reply that has no answers.
  std::shared_ptr<test_support::RecordingReply> call_clear() {
    const auto* command = registries_.commands.find("clear_site_data");
    EXPECT_NE(command, nullptr);
    auto reply = std::make_shared<test_support::RecordingReply>();
    if (command) (*command)(host::Args(nlohmann::json::object(), "settings"), reply);
    return reply;
  }
  std::vector<std::string> log_lines() const { return test_support::log_messages(dir_.path()); }

  // Members are destroyed in reverse order: the installed feature goes first, while all it was
  // installed with still exists, and the folder holding the log goes last.
  test_support::ScopedTempDir dir_;
  test_support::RecordingPlatform platform_;
  host::Registries registries_;
  settings::Store store_{Settings{}};
  main_window::MainWindow main_{platform_, store_};
  Log log_{dir_.path()};
  // Starts out null so that a test can script the platform before installing.
  host::Installed<SiteData> installed_ = std::unique_ptr<SiteData>();
};

TEST_F(SiteDataFeature, LogsWhatTheStartMovedOnce) {
  platform_.set_web_data_moves({data(MoveOutcome::Moved), cache(MoveOutcome::Nothing)});
  install_feature();
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"eski site verileri: " + kOldData + " → " +
                                                   kNewData + " taşındı"}));
}

TEST_F(SiteDataFeature, SaysNothingWhenNothingWasMoved) {
  platform_.set_web_data_moves({data(MoveOutcome::Nothing), cache(MoveOutcome::Nothing)});
  install_feature();
  // A log file that was never created also reads as an empty list.
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(SiteDataFeature, ClearsTheDataThenReloadsTheMainWindowAndAnswers) {
  install_feature();
  // Holding the clear splits request from completion, so the state in between can be checked.
  platform_.hold_web_data_clears();
  auto reply = call_clear();
  // Nothing reloads, and nobody hears of it, before the engine has deleted the data.
  EXPECT_EQ(platform_.calls(), std::vector<std::string>{"clear web data"});
  EXPECT_EQ(reply->answers(), 0);
  ASSERT_TRUE(platform_.finish_web_data_clear());
  // The list is cumulative, so it proves the order as well: delete, then reload.
  EXPECT_EQ(platform_.calls(),
            (std::vector<std::string>{"clear web data", "eval main window.location.reload()"}));
  EXPECT_EQ(reply->answers(), 1);
  EXPECT_EQ(reply->resolved(), "null");
  EXPECT_EQ(log_lines(), std::vector<std::string>{"site verileri silindi"});
}

TEST_F(SiteDataFeature, AFailedClearIsLoggedAndAnsweredAndReloadsNothing) {
  install_feature();
  // Nothing is held here, so the failure must have been answered by the time call_clear returns.
  platform_.fail_web_data_clear_with("ağ süreci yanıt vermedi");
  auto reply = call_clear();
  EXPECT_EQ(platform_.calls(), std::vector<std::string>{"clear web data"});
  EXPECT_EQ(reply->rejected(), "ağ süreci yanıt vermedi");
  EXPECT_EQ(reply->answers(), 1);
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{"site verileri silinemedi: ağ süreci yanıt vermedi"});
}

TEST_F(SiteDataFeature, AnAnswerAfterTheFeatureIsGoneOnlySettlesTheCall) {
  install_feature();
  platform_.hold_web_data_clears();
  auto reply = call_clear();
  // Drops the feature while its clear is still pending.
  installed_ = std::unique_ptr<SiteData>();
  ASSERT_TRUE(platform_.finish_web_data_clear());
  EXPECT_EQ(platform_.calls(), std::vector<std::string>{"clear web data"});
  // The caller still gets exactly one answer, a rejection although the clear finished, and the
  // unchanged call list shows that nothing was reloaded.
  EXPECT_EQ(reply->answers(), 1);
  EXPECT_TRUE(reply->rejected().has_value());
}

}  // namespace
}  // namespace orvan::site_data
