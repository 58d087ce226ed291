// The settings window: one window, shown again when it already exists.
#pragma once

#include <optional>
#include <string>

namespace orvan {
class App;

// Logs the request, shows and focuses the window or creates it; the error text
// of a failed creation otherwise.
std::optional<std::string> open_settings_window(App& app);

}  // namespace orvan
