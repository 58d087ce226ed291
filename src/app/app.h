// The running shell: the platform it drives, the shared state, the command
// surface, and the start-up step that assembles them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "platform/platform.h"

namespace orvan {

class App {
 public:
  explicit App(platform::Platform& platform);

  platform::Platform& platform() { return platform_; }
  // Valid once setup has created it.
  AppState& state() { return *state_; }
  const commands::Dispatcher& dispatcher() const { return dispatcher_; }

  // Appends one entry to the log file; never fails visibly.
  void log(std::string_view message) const;

  // The one-time start-up step; an error ends the start.
  std::optional<std::string> setup();

  // A second copy of the program handed over its working folder and arguments.
  void on_second_instance(std::string_view handover_text);

  platform::EventVerdict on_window_event(const platform::WindowEvent& event);

 private:
  platform::Platform& platform_;
  std::unique_ptr<AppState> state_;
  commands::Dispatcher dispatcher_;
};

}  // namespace orvan
