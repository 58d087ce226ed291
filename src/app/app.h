// The composition root: the platform it drives, the shared state, the registries the
// features fill, and the start-up step that installs the features in order.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "base/result.h"
#include "base/worker_threads.h"
#include "capture/capture.h"
#include "core/access.h"
#include "core/log.h"
#include "deep_links/handler.h"
#include "deep_links/link.h"
#include "desktop/tray.h"
#include "host/dispatcher.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shortcuts/shortcuts.h"
#include "window_state/window_state.h"

namespace orvan {

class App {
 public:
  // `artifact_kind`: what the running executable was packaged as ("deb", "bundle" or empty).
  explicit App(platform::Platform& platform, std::string artifact_kind = {});

  // Valid once setup has created it.
  AppState& state() { return *state_; }

  // The one-time start-up step; an error ends the start. `start_args`: the command line, the
  // program path first (links among them are handled shortly after).
  Result<> setup(const std::vector<std::string>& start_args = {});

  // A page's command call.
  void dispatch(const platform::Invocation& call,
                const std::shared_ptr<platform::InvokeReply>& reply) const;
  platform::EventVerdict on_window_event(const platform::WindowEvent& event) const;
  // A second copy of the program handed over its working folder and arguments.
  void on_second_instance(std::string_view handover_text);

  // The program to start once this one has ended: the version an update installed.
  std::optional<std::filesystem::path> next_program() const;

 private:
  platform::Platform& platform_;
  std::string artifact_kind_;
  std::optional<Log> log_;  // from setup on
  host::Registries registries_;
  access::Access access_;
  host::Dispatcher dispatcher_;
  std::optional<AppState> state_;
  std::unique_ptr<main_window::MainWindow> main_;
  std::unique_ptr<palette::Palette> palette_;
  std::unique_ptr<desktop::Tray> tray_;
  std::unique_ptr<shortcuts::Shortcuts> shortcuts_;          // none where keys cannot be grabbed
  std::unique_ptr<window_state::WindowState> window_state_;  // writes its file when destroyed
  // The last two own threads that use the members above; being last, they are destroyed
  // first, and each stops its threads and waits for them.
  std::unique_ptr<capture::ScreenshotToChat> screenshots_;
  std::unique_ptr<WorkerThreads> updates_;

  // Held by tasks queued for later on the loop: once the app is gone they do nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

  // Set by an update's task, read after the loop.
  mutable std::mutex next_program_mutex_;
  std::optional<std::filesystem::path> next_program_;

  deep_links::Targets link_targets();
  bool handle_links(const std::vector<std::string>& links);
};

}  // namespace orvan
