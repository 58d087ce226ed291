// The assembled shell on the recording platform, in a temporary home: for tests of what the
// features do together (commands through the access rules, the tray, the start).
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/result.h"

namespace orvan::test_support {

inline constexpr std::string_view kSettingsPage = "orvan-app://app/settings.html";
inline constexpr std::string_view kServicePage = "https://orvan.example/desktop";

class StartedApp : public testing::Test {
 protected:
  StartedApp() {
    platform.set_roaming_dir(roaming());
    platform.set_local_dir(local());
  }

  fs::path roaming() const { return temp.path() / "roaming"; }
  fs::path local() const { return temp.path() / "local"; }
  fs::path settings_file() const { return roaming() / "dev.orvan.desktop" / "settings.json"; }

  // Runs setup on the given settings file (none: no file) and forgets the calls it made.
  void start(std::optional<std::string_view> settings_json = std::nullopt) {
    if (settings_json) write_file_text(settings_file(), *settings_json);
    auto setup = app.setup();
    ASSERT_TRUE(setup.ok()) << setup.error();
    platform.clear_calls();
    start_lines_ = log_messages(local()).size();
  }

  // A page's call, answered through the dispatcher as the backend would deliver it.
  std::shared_ptr<RecordingReply> call(std::string command, std::string args_json = "",
                                       std::string label = "settings",
                                       std::string page = std::string(kSettingsPage)) {
    auto reply = std::make_shared<RecordingReply>();
    app.dispatch({std::move(label), std::move(page), std::move(command), std::move(args_json)},
                 reply);
    return reply;
  }

  // The log's messages written since start() returned: the start line and what the features
  // log while they are set up are left out.
  std::vector<std::string> log() const {
    auto all = log_messages(local());
    all.erase(all.begin(),
              all.begin() + static_cast<std::ptrdiff_t>(std::min(start_lines_, all.size())));
    return all;
  }

  ScopedTempDir temp;
  RecordingPlatform platform;
  App app{platform};

 private:
  std::size_t start_lines_ = 1;
};

}  // namespace orvan::test_support
