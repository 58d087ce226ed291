/*
 * Assembles the running program from separately installed features and routes the platform's calls
 * to them. Setup loads the settings, opens the log and installs the features in turn, handing the
 * main window to those that need it; the first failure ends it with that error. Afterwards page
 * commands pass through a dispatcher that consults the access check, window events pass through
 * the registered rules, and links from the start command line or a second launch share one set of
 * targets. The features work on shared registries, settings and log, so they are taken down before
 * those go.
 */
#include "app/app.h"

#include <chrono>
#include <cstdlib>

#include "app/handover.h"
#include "browsing/feature.h"
#include "capture/feature.h"
#include "context_menu/feature.h"
#include "core/access.h"
#include "core/config.h"
#include "core/embedded_assets.h"
#include "desktop/feature.h"
#include "downloads/feature.h"
#include "main_window/feature.h"
#include "page_files/feature.h"
#include "palette/feature.h"
#include "permissions/feature.h"
#include "recovery/feature.h"
#include "settings/feature.h"
#include "settings/settings_window.h"
#include "shell/feature.h"
#include "shortcuts/feature.h"
#include "site_data/feature.h"
#include "update/feature.h"
#include "update/updater.h"
#include "window_state/feature.h"

namespace orvan {
namespace {

// Counted from the end of the link check in setup, on the UI loop, so setup itself does not wait
// for it.
constexpr std::chrono::milliseconds kStartLinkDelay{1500};

// The command line without the program path.
std::vector<std::string> program_arguments(const std::vector<std::string>& args) {
  // An empty list has no program path to skip, and begin() + 1 would step past its end.
  if (args.empty()) return {};
  return {args.begin() + 1, args.end()};
}

// A variable that is set but empty gives an empty string; only an unset one gives nullopt.
std::optional<std::string> process_environment(std::string_view name) {
  // getenv needs a NUL-terminated name, which a string_view does not promise, hence the temporary
  // string.
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

// Both callbacks look at members when they are called, not now. The log does not exist until setup
// creates it, so lines the access check writes before then are dropped.
App::App(platform::Platform& platform, std::string artifact_kind)
    : platform_(platform),
      artifact_kind_(std::move(artifact_kind)),
      access_(access::this_machine(),
              [this](std::string_view line) {
                if (log_) (*log_)(line);
              }),
      dispatcher_(registries_.commands,
                  [this](std::string_view command, std::string_view label,
                         std::string_view page_url) { return access_(command, label, page_url); }) {
}

// The notice handler is cleared first, so that no notice action arrives while features are going
// away. Features are then removed from the back, newest first, because later ones were given
// objects that belong to earlier ones: the palette, for example, was given the main window.
App::~App() {
  platform_.set_notice_action_handler({});
  while (!features_.empty()) features_.pop_back();
}

// Moves an installed feature into features_, which then owns it, and returns a plain pointer to it
// for the caller to use. An install that succeeds without producing an object is still a success:
// the result holds a null pointer and nothing is stored.
template <class T>
Result<T*> App::keep(host::Installed<T> installed) {
  if (!installed) return error(installed.error());
  // Taken before the move below, which empties the owner held in installed.
  T* running = installed->get();
  if (running) features_.push_back(std::move(installed).value());
  return running;
}

// The returned function asks access_ anew at each call, so its answer follows pages that commit
// later. It captures this and must not outlive the App.
host::ServicePage App::service_page() const {
  return [this](std::string_view label, std::string_view page_url) {
    return access_.service_page(label, page_url);
  };
}

// The order matters: the main window must exist before site data, the palette, the shortcuts and
// the tray, which are all given it. When a step fails, the features kept so far stay in features_
// until the destructor removes them.
Result<> App::setup(const std::vector<std::string>& start_args) {
  Settings settings = load_settings(platform_.roaming_data_dir());
  // Read now because settings is moved into state_ below, while the update feature needs the value
  // only at the end.
  const bool auto_update = settings.auto_update;
  const Log& log = log_.emplace(platform_.local_data_dir());
  registries_.notices.attach(platform_);
  log("başlatıldı v" + std::string(config::kVersion) + " sunucu=" + settings.server_url);
  state_.emplace(std::move(settings));
  settings::Store& store = state_->settings;

  // Ahead of every feature's rule: a loopback page's grant is decided as the page commits.
  registries_.windows.add_for_every_window([this](const platform::WindowEvent& event) {
    using platform::WindowEventKind;
    const bool committed = event.kind == WindowEventKind::PageCommitted;
    if (committed || event.kind == WindowEventKind::Destroyed ||
        event.kind == WindowEventKind::WebProcessTerminated) {
      // A destroyed window or an ended web process passes an empty address, since neither shows a
      // page any longer. A non-empty answer makes the platform drop its cached pages.
      if (!access_.page_committed(event.label, committed ? event.address : "").empty()) {
        platform_.forget_cached_pages();
      }
    }
    // This rule only keeps the access state current; it never holds an event back.
    return platform::EventVerdict::Proceed;
  });
  // The start page asks before it hands the window over to a loopback server.
  registries_.commands.add("loopback_owner", [this](const host::Args& args) {
    switch (access_.loopback_server(args.text("address"))) {
      case access::LoopbackServer::NotLoopback:
        break;
      case access::LoopbackServer::Own:
        return nlohmann::ordered_json("own");
      case access::LoopbackServer::Foreign:
        return nlohmann::ordered_json("foreign");
      case access::LoopbackServer::Unknown:
        return nlohmann::ordered_json("unknown");
    }
    // Reached for an address that is not loopback, so the page gets JSON null instead of one of
    // the three names.
    return nlohmann::ordered_json(nullptr);
  });
  if (auto shell = keep(shell::install(registries_, log, platform_, platform_, platform_));
      !shell) {
    return error(shell.error());
  }
  if (auto kept = keep(settings::install(registries_, platform_, store, log)); !kept) {
    return error(kept.error());
  }
  if (auto recovery = keep(recovery::install(registries_, platform_, platform_, log)); !recovery) {
    return error(recovery.error());
  }
  // A loopback page of another user's server looks like no page of the service.
  auto main = keep(main_window::install(registries_, platform_, store,
                                        std::string(embedded::bridge_script()), log,
                                        [this](std::string_view address) {
                                          return access::is_remote_page(address) &&
                                                 !access_.service_page(config::kMainLabel, address);
                                        }));
  if (!main) return error(main.error());
  // A non-owning pointer, as is palette_ below; features_ holds the objects. Link handling treats
  // a null in either as not ready.
  main_ = *main;
  if (auto site_data = keep(site_data::install(registries_, platform_, *main_, log)); !site_data) {
    return error(site_data.error());
  }
  auto palette =
      keep(palette::install(registries_, platform_, log, state_->pending_question, *main_));
  if (!palette) return error(palette.error());
  palette_ = *palette;
  if (auto capture = keep(capture::install(registries_, platform_, log)); !capture) {
    return error(capture.error());
  }
  if (auto files = keep(downloads::install(registries_, platform_, service_page(), log)); !files) {
    return error(files.error());
  }
  if (auto permissions = keep(permissions::install(registries_, platform_, service_page(),
                                                   platform_.roaming_data_dir(), log));
      !permissions) {
    return error(permissions.error());
  }
  if (auto menus = keep(context_menu::install(registries_, platform_, log, process_environment));
      !menus) {
    return error(menus.error());
  }
  if (auto handed = keep(page_files::install(registries_, platform_, service_page(), log));
      !handed) {
    return error(handed.error());
  }
  if (auto window_state =
          keep(window_state::install(registries_, platform_, platform_.roaming_data_dir(), log));
      !window_state) {
    return error(window_state.error());
  }
  if (auto browsing = keep(browsing::install(registries_, platform_, store,
                                             platform_.roaming_data_dir(), service_page(), log));
      !browsing) {
    return error(browsing.error());
  }

  // The windows and their pages exist by the time the start links are handled: on the loop,
  // like every other link, so that nothing of them is left running when the loop ends.
  if (auto links =
          deep_links::link_arguments(program_arguments(start_args), config::kDeepLinkScheme);
      !links.empty()) {
    platform_.run_on_ui_after(kStartLinkDelay,
                              [this, alive = std::weak_ptr<const bool>(alive_), links] {
                                // The callback can fire after the App is gone. alive_ is then
                                // expired and the links are dropped without touching this; links
                                // is captured by value because the local ends with setup.
                                if (alive.lock()) handle_links(links);
                              });
  }

  const auto program =
      update::stable_paths_of_running(update::artifact_kind_from_name(artifact_kind_)).program;
  if (auto shortcuts =
          keep(shortcuts::install(registries_, platform_, store, log, *main_, program.string()));
      !shortcuts) {
    return error(shortcuts.error());
  }
  if (auto tray = keep(desktop::install(registries_, platform_, store, log, *main_)); !tray) {
    return error(tray.error());
  }

  update::FlowContext updates;
  updates.make_updater = [this] { return update::configured_updater(artifact_kind_); };
  updates.dialogs = &platform_;
  // Capturing the reference log binds to the object inside log_, not to the local name, so the
  // callback still works after setup returns.
  updates.log = [&log](std::string_view line) { log(line); };
  updates.end_program = [this](const std::filesystem::path& next) {
    {
      // The path is stored before the exit is requested, so it is there for whoever asks
      // next_program afterwards. The inner block releases the mutex before exit runs, as
      // next_program takes the same one.
      std::lock_guard lock(next_program_mutex_);
      next_program_ = next;
    }
    platform_.exit(0);
  };
  updates.current_version = std::string(config::kVersion);
  if (auto flows = keep(update::install(registries_, std::move(updates), auto_update)); !flows) {
    return error(flows.error());
  }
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
  const std::vector<std::string> arguments = program_arguments(handover.args);
  // Only the number of arguments is logged, not their text.
  if (log_) (*log_)("ikinci başlatma: " + std::to_string(arguments.size()) + " argüman");
  const auto links = deep_links::link_arguments(arguments, config::kDeepLinkScheme);
  // The main window comes forward unless a link called up the palette or the settings: over
  // them it would hide the palette and cover the settings.
  // Whichever window the hand-over brings forward may use the launcher's token, and only that.
  platform_.set_activation_token(handover.activation_token);
  // A plain second launch has no links, so handle_links returns false and the main window is
  // shown. If setup has not got as far as creating it, nothing is shown.
  if (!handle_links(links) && main_) main_->show();
  platform_.set_activation_token({});
}

std::optional<std::filesystem::path> App::next_program() const {
  // The copy is made while the lock is held. It is empty unless an update has asked to end the
  // program.
  std::lock_guard lock(next_program_mutex_);
  return next_program_;
}

// These callbacks use main_, palette_ and log_ without checking them, so the targets may only be
// used once all three are set; handle_links checks that before it builds them.
deep_links::Targets App::link_targets() {
  deep_links::Targets targets;
  targets.navigate_main = [this](const std::string& path) { main_->navigate(path); };
  targets.open_settings = [this] { (void)settings::open_settings_window(platform_, *log_); };
  targets.toggle_palette = [this] { (void)palette_->toggle(); };
  targets.put_in_palette = [this](const std::string& question) { palette_->put_in_box(question); };
  targets.hand_to_chat = [this](const std::string& text) { palette_->hand_over(text, false); };
  targets.toggle_main = [this] { main_->toggle(); };
  // The tray's item: one flow, whichever way the user asked for it.
  targets.screenshot_to_chat = [this] { (void)registries_.menu.run("screenshot"); };
  return targets;
}

// Returns false when there is nothing to handle or setup has not yet produced the log, main window
// and palette; otherwise the answer of the deep link code, which on_second_instance uses to decide
// whether to show the main window.
bool App::handle_links(const std::vector<std::string>& links) {
  if (!log_ || !main_ || !palette_ || links.empty()) return false;
  return deep_links::handle_links(links, link_targets(), *log_);
}

}  // namespace orvan
