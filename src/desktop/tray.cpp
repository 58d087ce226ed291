#include "desktop/tray.h"

#include <thread>

#include "app/app.h"
#include "app/app_icon.h"
#include "app/config.h"
#include "app/main_window.h"
#include "commands/settings_window.h"

namespace orvan {
namespace {

platform::TrayOptions tray_options() {
  platform::TrayOptions options;
  options.id = std::string(kTrayId);
  options.tooltip = std::string(kTrayTooltip);
  options.menu = {
      {"show", "Orvan'yi Göster"},
      {"quick", "Hızlı Sor"},
      {"screenshot", "Ekran Görüntüsünü Sohbete Ekle"},
      {"studio", "Studio'yu Aç"},
      {"", ""},
      {"reload", "Yenile"},
      {"settings", "Ayarlar…"},
      {"update", "Güncellemeleri Denetle…"},
      {"", ""},
      {"quit", "Çıkış"},
  };
  options.icon_rgba = app_icon_rgba();
  options.icon_size = kAppIconSize;
  return options;
}

}  // namespace

std::optional<std::string> create_tray(App& app) {
  auto options = tray_options();
  if (options.icon_rgba.empty()) return "uygulama ikonu bulunamadı";
  return app.platform().create_tray(
      options, [&app](const platform::TrayEvent& event) { on_tray_event(app, event); },
      [&app](const std::string& id) { on_tray_menu(app, id); });
}

void on_tray_event(App& app, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEventKind::Click && event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Up) {
    toggle_main(app);
  }
}

void on_tray_menu(App& app, const std::string& item_id) {
  if (item_id == "show") {
    show_main(app);
  } else if (item_id == "studio") {
    navigate_main(app, "/studio");
  } else if (item_id == "reload") {
    reload_main(app);
  } else if (item_id == "settings") {
    // Building a window must not hold up the loop that delivered the click.
    std::thread([&app] { (void)open_settings_window(app); }).detach();
  } else if (item_id == "quit") {
    app.platform().exit(0);
  }
  // "quick", "screenshot" and "update" act once the palette, the capture flow
  // and the updater are part of the shell.
}

void set_badge(App& app, std::optional<std::int64_t> count) {
  if (!app.state().read_settings([](const Settings& s) { return s.badge; })) return;
  std::optional<std::int64_t> shown;
  if (count && *count > 0) shown = count;
  app.log(shown ? "rozet: Some(" + std::to_string(*shown) + ")" : std::string("rozet: None"));
  auto& p = app.platform();
  if (p.window_exists(config::kMainLabel)) p.set_badge_count(config::kMainLabel, shown);
  if (p.tray_exists(kTrayId)) {
    p.set_tray_title(kTrayId, shown ? std::optional(std::to_string(*shown)) : std::nullopt);
    p.set_tray_tooltip(kTrayId, shown ? "Orvan — " + std::to_string(*shown) + " bekleyen"
                                      : std::string(kTrayTooltip));
  }
}

}  // namespace orvan
