#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>

#include <nlohmann/json.hpp>

#include "app/app_icon.h"
#include "app/config.h"
#include "platform/gtk/host_scripts.h"
#include "platform/gtk/known_folders.h"
#include "platform/gtk/local_scheme.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/status_notifier.h"
#include "platform/gtk/web_window.h"

namespace orvan::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
  std::unique_ptr<Task>(static_cast<Task*>(data));
}

}  // namespace

GtkPlatform::GtkPlatform()
    : ui_thread_(std::this_thread::get_id()),
      notifier_(std::make_unique<Notifier>(std::string(config::kProductName),
                                           std::string(config::kIdentifier), app_icon_rgba(),
                                           kAppIconSize)) {
  register_local_scheme(webkit_web_context_get_default());
}

GtkPlatform::~GtkPlatform() {
  tray_.reset();
  auto windows = std::move(windows_);
  windows.clear();
}

void GtkPlatform::run_on_ui(std::function<void()> task) {
  auto boxed = std::make_unique<Task>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, boxed.release(), &free_task);
}

void GtkPlatform::run_on_ui_and_wait(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  std::promise<void> done;
  run_on_ui([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

bool GtkPlatform::on_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

void GtkPlatform::on_ui(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
  } else {
    run_on_ui(std::move(task));
  }
}

template <typename T>
T GtkPlatform::ask_ui(std::function<T()> query) {
  if (on_ui_thread()) return query();
  T answer{};
  run_on_ui_and_wait([&] { answer = query(); });
  return answer;
}

void GtkPlatform::exit(int code) {
  on_ui([this, code] {
    exit_code_ = code;
    quit_requested_ = true;
    if (loop_running_) gtk_main_quit();
  });
}

int GtkPlatform::run_loop() {
  if (!quit_requested_) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  return exit_code_;
}

std::optional<std::filesystem::path> GtkPlatform::roaming_data_dir() const {
  return xdg_config_home();
}

std::optional<std::filesystem::path> GtkPlatform::local_data_dir() const {
  return xdg_data_home();
}

WebWindow* GtkPlatform::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::optional<std::string> GtkPlatform::create_window(const platform::WindowOptions& options) {
  return ask_ui<std::optional<std::string>>([&]() -> std::optional<std::string> {
    if (find(options.label)) return "a window labelled " + options.label + " exists";
    auto window = std::make_unique<WebWindow>(*this, options);
    windows_.emplace(options.label, std::move(window));
    return std::nullopt;
  });
}

bool GtkPlatform::window_exists(std::string_view label) {
  return ask_ui<bool>([&] { return find(label) != nullptr; });
}

void GtkPlatform::show(std::string_view label) {
  on_ui([this, label = std::string(label)] {
    if (auto* w = find(label)) w->show();
  });
}

void GtkPlatform::hide(std::string_view label) {
  on_ui([this, label = std::string(label)] {
    if (auto* w = find(label)) w->hide();
  });
}

void GtkPlatform::focus(std::string_view label) {
  on_ui([this, label = std::string(label)] {
    if (auto* w = find(label)) w->focus();
  });
}

void GtkPlatform::unminimize(std::string_view label) {
  on_ui([this, label = std::string(label)] {
    if (auto* w = find(label)) w->unminimize();
  });
}

std::optional<bool> GtkPlatform::is_visible(std::string_view label) {
  return ask_ui<std::optional<bool>>([&]() -> std::optional<bool> {
    if (auto* w = find(label)) return w->visible();
    return std::nullopt;
  });
}

std::optional<bool> GtkPlatform::is_focused(std::string_view label) {
  return ask_ui<std::optional<bool>>([&]() -> std::optional<bool> {
    if (auto* w = find(label)) return w->focused();
    return std::nullopt;
  });
}

void GtkPlatform::eval_script(std::string_view label, std::string script) {
  on_ui([this, label = std::string(label), script = std::move(script)] {
    if (auto* w = find(label)) w->eval(script);
  });
}

void GtkPlatform::emit_event(std::string_view label, std::string_view event,
                             std::string payload_json) {
  // Dispatched from the isolated world, where the page cannot stand in for the host.
  const auto replace = nlohmann::json::error_handler_t::replace;
  std::string detail =
      nlohmann::json{{"event", std::string(event)}, {"payload", payload_json}}.dump(-1, ' ', false,
                                                                                    replace);
  std::string script = "document.dispatchEvent(new CustomEvent(\"__kabuk-event\", {detail: " +
                       nlohmann::json(detail).dump(-1, ' ', false, replace) + "}))";
  on_ui([this, label = std::string(label), script = std::move(script)] {
    if (auto* w = find(label)) w->eval(script, kHostWorld);
  });
}

// Linux desktops have no common per-window badge; the tray carries the count.
void GtkPlatform::set_badge_count(std::string_view, std::optional<std::int64_t>) {}

std::optional<std::string> GtkPlatform::create_tray(const platform::TrayOptions& options,
                                                    platform::TrayEventHandler on_event,
                                                    platform::TrayMenuHandler on_menu) {
  return ask_ui<std::optional<std::string>>([&]() -> std::optional<std::string> {
    if (tray_) return "a tray icon exists";
    std::string error;
    tray_ = create_tray_icon(options, std::move(on_event), std::move(on_menu), error);
    if (!tray_) return error;
    tray_id_ = options.id;
    return std::nullopt;
  });
}

bool GtkPlatform::tray_exists(std::string_view id) {
  return ask_ui<bool>([&] { return tray_ && tray_id_ == id; });
}

void GtkPlatform::set_tray_tooltip(std::string_view id, std::string tooltip) {
  on_ui([this, id = std::string(id), tooltip = std::move(tooltip)] {
    if (tray_ && tray_id_ == id) tray_->set_tooltip(tooltip);
  });
}

void GtkPlatform::set_tray_title(std::string_view id, std::optional<std::string> title) {
  on_ui([this, id = std::string(id), title = std::move(title)] {
    if (tray_ && tray_id_ == id) tray_->set_title(title.value_or(""));
  });
}

bool GtkPlatform::notifications_permitted() {
  return ask_ui<bool>([this] { return notifier_->available(); });
}

std::optional<std::string> GtkPlatform::notify(const std::string& title, const std::string& body) {
  return ask_ui<std::optional<std::string>>([&] { return notifier_->notify(title, body); });
}

void GtkPlatform::set_invoke_handler(platform::InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
}

void GtkPlatform::set_window_event_handler(platform::WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
}

void GtkPlatform::deliver_invocation(const platform::Invocation& call,
                                     std::shared_ptr<platform::InvokeReply> reply) {
  if (!invoke_handler_) {
    reply->reject("no command handler");
    return;
  }
  invoke_handler_(call, std::move(reply));
}

platform::EventVerdict GtkPlatform::deliver_window_event(const platform::WindowEvent& event) {
  if (!window_event_handler_) return platform::EventVerdict::Proceed;
  return window_event_handler_(event);
}

void GtkPlatform::forget_window(const std::string& label) {
  auto node = windows_.extract(label);
  deliver_window_event({label, platform::WindowEventKind::Destroyed});
  // Nothing keeps the process alive without a window.
  if (windows_.empty()) exit(0);
}

}  // namespace orvan::gtk
