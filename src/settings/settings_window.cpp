/*
 * Opens the settings page in its own window or brings the existing one forward; the fixed label
 * lets a later call find the window made earlier.
 */
#include "settings/settings_window.h"

#include "core/config.h"
#include "host/local_page_window.h"

namespace orvan::settings {

Result<> open_settings_window(platform::WebWindows& windows, const Log& log) {
  log("ayarlar penceresi");
  constexpr std::string_view label = config::kSettingsLabel;
  if (windows.window_exists(label)) {
    windows.bring_forward(label, platform::Minimised::Keep);
    return {};
  }
  return windows.create_window(
      host::local_page_window(label, "settings.html", "Orvan Ayarları", 560, 640));
}

}  // namespace orvan::settings
