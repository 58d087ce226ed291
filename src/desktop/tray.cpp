/*
 * Builds the tray icon and its menu, passes clicks to the main window and menu choices to the
 * registered actions, and shows the badge count. create() hands the platform callbacks that hold
 * `this`, so the Tray must outlive their use. set_badge() works on its own and copes with a
 * missing window or tray.
 */
#include "desktop/tray.h"

#include "core/app_icon.h"
#include "core/config.h"

namespace orvan::desktop {
namespace {

// The first text of each menu entry is the id that create() passes to menu_.run(), so it has to
// match the id the action was registered under.
platform::TrayOptions tray_options() {
  platform::TrayOptions options;
  options.id = std::string(config::kTrayId);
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
  options.icon_name = std::string(config::kIdentifier);
  const auto pngs = app_icon_pngs();
  options.icon_pngs.assign(pngs.begin(), pngs.end());
  return options;
}

}  // namespace

Result<> Tray::create() {
  auto options = tray_options();
  if (options.icon_rgba.empty()) return error("uygulama ikonu bulunamadı");
  // Items whose feature is not part of the shell yet have no action and do nothing.
  return platform_.create_tray(
      options, [this](const platform::TrayEvent& event) { on_event(event); },
      [this](const std::string& id) { (void)menu_.run(id); });
}

void Tray::on_event(const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEventKind::PanelChanged) {
    log_(platform_.tray_shown(config::kTrayId) ? "tepsi: simge panelde"
                                               : "tepsi: simgeyi gösteren panel yok");
    return;
  }
  // Only the release of the left button counts; reacting to the press as well would toggle the
  // window twice per click.
  if (event.kind == platform::TrayEventKind::Click && event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Up) {
    main_.toggle();
  }
}

void Tray::set_badge(std::optional<std::int64_t> count) {
  // With the setting off, this returns before touching anything, so a count already on show is
  // left as it is.
  if (!settings_.read([](const Settings& s) { return s.badge; })) return;
  std::optional<std::int64_t> shown;
  // None, zero and negative counts all clear the badge. A count of 3 sets the title "3" and a
  // tooltip ending in "3 bekleyen"; 0 removes the title and restores kTrayTooltip.
  if (count && *count > 0) shown = count;
  log_(shown ? "rozet: Some(" + std::to_string(*shown) + ")" : std::string("rozet: None"));
  // The window's badge and the tray are updated separately, since either can exist without the
  // other.
  if (platform_.window_exists(config::kMainLabel)) {
    platform_.set_badge_count(config::kMainLabel, shown);
  }
  if (platform_.tray_exists(config::kTrayId)) {
    platform_.set_tray_title(config::kTrayId,
                             shown ? std::optional(std::to_string(*shown)) : std::nullopt);
    platform_.set_tray_tooltip(
        config::kTrayId,
        shown ? "Orvan — " + std::to_string(*shown) + " bekleyen" : std::string(kTrayTooltip));
  }
}

}  // namespace orvan::desktop
