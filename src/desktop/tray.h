// The tray icon, its menu and the unread badge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace orvan {

class App;

inline constexpr std::string_view kTrayId = "orvan-tray";
inline constexpr std::string_view kTrayTooltip = "Orvan — ajan filosu";

// Builds the icon with its menu and installs both handlers; the error ends the start.
std::optional<std::string> create_tray(App& app);

void on_tray_event(App& app, const platform::TrayEvent& event);
void on_tray_menu(App& app, const std::string& item_id);

// Shows `count` (when above zero) on the tray, or clears it; does nothing while
// the `badge` setting is off.
void set_badge(App& app, std::optional<std::int64_t> count);

}  // namespace orvan
