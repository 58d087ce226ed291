#include "app/app.h"

#include "app/handover.h"
#include "core/access.h"
#include "core/config.h"
#include "core/embedded_assets.h"
#include "desktop/feature.h"
#include "palette/feature.h"
#include "recovery/recovery.h"
#include "settings/feature.h"
#include "shell/feature.h"

namespace orvan {

App::App(platform::Platform& platform)
    : platform_(platform), dispatcher_(registries_.commands, access::allowed) {}

Result<> App::setup() {
  Settings settings = load_settings(platform_.roaming_data_dir());
  const Log& log = log_.emplace(platform_.local_data_dir());
  log("başlatıldı v" + std::string(config::kVersion) + " sunucu=" + settings.server_url);
  state_.emplace(std::move(settings));

  shell::install(registries_, log);
  shell::install_page_members(registries_, platform_, platform_);
  settings::install(registries_, platform_, state_->settings, log);
  recovery::install(registries_, platform_, log);

  main_ = std::make_unique<main_window::MainWindow>(platform_, state_->settings);
  main_window::install(registries_, *main_, state_->settings, platform_);
  palette_ = std::make_unique<palette::Palette>(platform_, log, state_->pending_question, *main_);
  palette::install(registries_, *palette_, platform_, state_->pending_question);
  if (auto created = main_->create(std::string(embedded::bridge_script())); !created) {
    return created;
  }

  auto tray = desktop::install(registries_, platform_, state_->settings, log, *main_);
  if (!tray) return error(tray.error());
  tray_ = std::move(tray).value();
  return {};
}

void App::dispatch(const platform::Invocation& call,
                   const std::shared_ptr<platform::InvokeReply>& reply) const {
  dispatcher_.dispatch(call, reply);
}

platform::EventVerdict App::on_window_event(const platform::WindowEvent& event) const {
  return registries_.windows.apply(event);
}

void App::on_second_instance(std::string_view handover_text) {
  HandOver handover = parse_handover_text(handover_text);
  // The program path comes first; the arguments go to the deep-link service once it exists.
  const std::size_t arguments = handover.args.empty() ? 0 : handover.args.size() - 1;
  if (log_) (*log_)("ikinci başlatma: " + std::to_string(arguments) + " argüman");
  if (main_) main_->bring_back();
}

}  // namespace orvan
