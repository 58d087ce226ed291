/*
 * Keeps to one settings window: an existing one with that label is shown and focused, and only
 * otherwise is a window of fixed size created for the local settings.html page. No text returned
 * means success.
 */
#include "commands/settings_window.h"

#include "app/app.h"
#include "app/config.h"

namespace orvan {

std::optional<std::string> open_settings_window(App& app) {
  app.log("ayarlar penceresi");
  auto& p = app.platform();
  constexpr std::string_view label = config::kSettingsLabel;
  if (p.window_exists(label)) {
    p.show(label);
    p.focus(label);
    return std::nullopt;
  }
  platform::WindowOptions options;
  options.label = std::string(label);
  options.url = std::string(config::kLocalOrigin) + "/settings.html";
  options.title = "Orvan Ayarları";
  options.width = 560;
  options.height = 640;
  options.resizable = false;
  options.centered = true;
  return p.create_window(options);
}

}  // namespace orvan
