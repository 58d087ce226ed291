#include "app/app.h"

#include "app/access.h"
#include "app/config.h"
#include "app/handover.h"
#include "app/log.h"
#include "app/main_window.h"
#include "commands/builtin_commands.h"
#include "commands/settings.h"
#include "desktop/tray.h"

namespace orvan {

App::App(platform::Platform& platform) : platform_(platform), dispatcher_(access::allowed) {}

void App::log(std::string_view message) const {
  applog::append_log(platform_.local_data_dir(), message);
}

std::optional<std::string> App::setup() {
  Settings settings = load_settings(platform_.roaming_data_dir());
  log("başlatıldı v" + std::string(config::kVersion) + " sunucu=" + settings.server_url);
  state_ = std::make_unique<AppState>(std::move(settings));
  commands::register_builtin_commands(dispatcher_, *this);
  if (auto error = create_main_window(*this)) return error;
  if (auto error = create_tray(*this)) return error;
  return std::nullopt;
}

void App::on_second_instance(std::string_view handover_text) {
  HandOver handover = parse_handover_text(handover_text);
  (void)handover;  // the arguments go to the deep-link service once it exists
  if (!platform_.window_exists(config::kMainLabel)) return;
  platform_.show(config::kMainLabel);
  platform_.focus(config::kMainLabel);
  platform_.unminimize(config::kMainLabel);
}

platform::EventVerdict App::on_window_event(const platform::WindowEvent& event) {
  using platform::EventVerdict;
  using platform::WindowEventKind;
  if (event.label == config::kMainLabel && event.kind == WindowEventKind::CloseRequested) {
    bool to_tray =
        state_ && state_->read_settings([](const Settings& s) { return s.close_to_tray; });
    if (!to_tray) return EventVerdict::Proceed;
    platform_.hide(config::kMainLabel);
    return EventVerdict::PreventClose;
  }
  // The palette is created once and from then on only hidden.
  if (event.label == config::kQuickLabel) {
    if (event.kind == WindowEventKind::CloseRequested) {
      platform_.hide(config::kQuickLabel);
      return EventVerdict::PreventClose;
    }
    if (event.kind == WindowEventKind::FocusLost) platform_.hide(config::kQuickLabel);
  }
  return EventVerdict::Proceed;
}

}  // namespace orvan
