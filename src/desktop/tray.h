// The tray icon, its menu and the unread badge.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "core/config.h"
#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::desktop {

inline constexpr std::string_view kTrayTooltip = "Orvan — ajan filosu";

class Tray : public host::Feature {
 public:
  Tray(platform::Platform& platform, const settings::Store& settings, const Log& log,
       const host::MenuActions& menu, main_window::MainWindow& main)
      : platform_(platform), settings_(settings), log_(log), menu_(menu), main_(main) {}

  // Builds the icon with its menu; the error ends the start. A left click toggles the main
  // window; a menu item runs the action registered for it.
  Result<> create();

  // Shows `count` (when above zero) on the tray, or clears it; does nothing while the `badge`
  // setting is off.
  void set_badge(std::optional<std::int64_t> count);

 private:
  void on_event(const platform::TrayEvent& event);

  platform::Platform& platform_;
  const settings::Store& settings_;
  const Log& log_;
  const host::MenuActions& menu_;
  main_window::MainWindow& main_;
};

}  // namespace orvan::desktop
