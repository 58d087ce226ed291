#include "settings/settings_window.h"

#include "core/config.h"

namespace orvan::settings {

Result<> open_settings_window(platform::WebWindows& windows, const Log& log) {
  log("ayarlar penceresi");
  constexpr std::string_view label = config::kSettingsLabel;
  if (windows.window_exists(label)) {
    windows.show(label);
    windows.focus(label);
    return {};
  }
  platform::WindowOptions options;
  options.label = std::string(label);
  options.url = std::string(config::kLocalOrigin) + "/settings.html";
  options.title = "Orvan Ayarları";
  options.width = 560;
  options.height = 640;
  options.resizable = false;
  options.centered = true;
  options.process_group = std::string(config::kLocalPagesProcess);
  return windows.create_window(options);
}

}  // namespace orvan::settings
