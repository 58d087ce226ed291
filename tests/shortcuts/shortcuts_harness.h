// The shortcuts feature on the recording platform, shared by the feature's test files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shortcuts/feature.h"
#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan::test_support {

inline Settings with_shortcuts(std::string toggle, std::string quick, std::string screenshot) {
  Settings settings;
  settings.toggle_shortcut = std::move(toggle);
  settings.quick_shortcut = std::move(quick);
  settings.screenshot_shortcut = std::move(screenshot);
  return settings;
}

// The feature installed on the recording platform, with the main window in front and the two
// commands of other features recorded when `with_commands`.
struct Harness {
  void install(Settings settings = {}, bool with_commands = true, std::string program = {}) {
    store.emplace(std::move(settings));
    main.emplace(platform, *store);
    platform.add_window("main", /*visible=*/true, /*focused=*/true);
    if (with_commands) {
      for (const char* name : {"open_quick", "screenshot_to_chat"}) {
        registries.commands.add(name, [this, name](const host::Args&) {
          commands_run.emplace_back(name);
          return nlohmann::ordered_json(nullptr);
        });
      }
    }
    feature =
        shortcuts::install(registries, platform, *store, log, *main, std::move(program)).value();
  }

  std::vector<std::string> logged() const { return test_support::log_messages(temp.path()); }

  // A press as the desktop delivers it, then the loop's turn for the tasks it queued.
  void press(const platform::KeyCombination& combination) {
    ASSERT_TRUE(platform.simulate_shortcut(combination, platform::KeyState::Pressed));
    platform.run_ui_tasks();
  }

  test_support::ScopedTempDir temp;
  test_support::RecordingPlatform platform;
  Log log{temp.path()};
  host::Registries registries;
  std::optional<settings::Store> store;
  std::optional<main_window::MainWindow> main;
  std::unique_ptr<shortcuts::Shortcuts> feature;
  std::vector<std::string> commands_run;
};

}  // namespace orvan::test_support
