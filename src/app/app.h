// The composition root: the platform it drives, the shared state, the registries the
// features fill, and the start-up step that installs the features in order.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "app/app_state.h"
#include "base/result.h"
#include "core/log.h"
#include "desktop/tray.h"
#include "host/dispatcher.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace orvan {

class App {
 public:
  explicit App(platform::Platform& platform);

  // Valid once setup has created it.
  AppState& state() { return *state_; }

  // The one-time start-up step; an error ends the start.
  Result<> setup();

  // A page's command call.
  void dispatch(const platform::Invocation& call,
                const std::shared_ptr<platform::InvokeReply>& reply) const;
  platform::EventVerdict on_window_event(const platform::WindowEvent& event) const;
  // A second copy of the program handed over its working folder and arguments.
  void on_second_instance(std::string_view handover_text);

 private:
  platform::Platform& platform_;
  std::optional<Log> log_;  // from setup on
  host::Registries registries_;
  host::Dispatcher dispatcher_;
  std::optional<AppState> state_;
  std::unique_ptr<main_window::MainWindow> main_;
  std::unique_ptr<palette::Palette> palette_;
  std::unique_ptr<desktop::Tray> tray_;
};

}  // namespace orvan
