// A platform double for host-logic tests: every window action is recorded in order as a
// readable line, windows live in a map with their options and flags, and tasks run at once.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/files.h"

namespace orvan::test_support {

namespace fs = std::filesystem;

// Keeps what a command call answered; counts both ends so a double answer shows. Commands may
// answer from a worker thread: wait_answered() waits for that.
class RecordingReply : public platform::InvokeReply {
 public:
  void resolve(std::string json) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    resolved_ = std::move(json);
    answered_.notify_all();
  }
  void reject(std::string message) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    rejected_ = std::move(message);
    answered_.notify_all();
  }

  // Whether an answer came within `timeout`.
  bool wait_answered(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return answered_.wait_for(lock, timeout, [this] { return answers_ > 0; });
  }

  int answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  std::optional<std::string> resolved() const {
    std::lock_guard lock(mutex_);
    return resolved_;
  }
  std::optional<std::string> rejected() const {
    std::lock_guard lock(mutex_);
    return rejected_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  int answers_ = 0;
  std::optional<std::string> resolved_;
  std::optional<std::string> rejected_;
};

class RecordingPlatform : public platform::Platform {
 public:
  struct Window {
    platform::WindowOptions options;
    bool visible = true;
    bool focused = false;
    bool minimized = false;
  };

  // --- What tests set up -------------------------------------------------------------

  void set_roaming_dir(std::optional<fs::path> dir) { roaming_ = std::move(dir); }
  void set_local_dir(std::optional<fs::path> dir) { local_ = std::move(dir); }
  // The next create_window calls fail with `error`; nullopt lets them succeed again.
  void fail_create_with(std::optional<std::string> error) { create_error_ = std::move(error); }
  // Adds a window without recording a call, as if it had been there before.
  Window& add_window(std::string label, bool visible = true, bool focused = false) {
    Window& window = windows_[label];
    window.options.label = std::move(label);
    window.visible = visible;
    window.focused = focused;
    return window;
  }
  Window* window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }
  void remove_window(std::string_view label) {
    if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
  }
  // Runs inside run_loop, as if the loop were delivering events.
  void set_loop_body(std::function<void(RecordingPlatform&)> body) { loop_body_ = std::move(body); }
  void set_loop_result(int code) { loop_result_ = code; }

  // The next create_tray call fails with `error`.
  void fail_tray_with(std::optional<std::string> error) { tray_error_ = std::move(error); }
  void set_notifications_permitted(bool permitted) { notifications_permitted_ = permitted; }
  // Global shortcuts: the whole service missing (with its reason), or one combination
  // ("Ctrl+Shift+E") refused with `error` as another program holding it would be.
  void set_shortcuts_unsupported(std::optional<std::string> reason) {
    shortcuts_unsupported_ = std::move(reason);
  }
  void refuse_shortcut(std::string combination, std::string error) {
    refused_shortcuts_[std::move(combination)] = std::move(error);
  }
  void stop_refusing_shortcut(const std::string& combination) {
    refused_shortcuts_.erase(combination);
  }
  // The desktop's report of a new keyboard layout; false when no handler is set.
  bool simulate_keyboard_change() {
    if (!keyboard_change_handler_) return false;
    keyboard_change_handler_();
    return true;
  }
  // The desktop's own keybindings: unsupported until a test offers them with the list the
  // user has; then kept in memory like the desktop's settings. fail_keybinding_changes makes
  // every change fail without touching them.
  void offer_custom_keybindings(std::vector<std::string> list = {},
                                std::vector<platform::CustomKeybinding> entries = {}) {
    keybindings_supported_ = true;
    keybinding_list_ = std::move(list);
    for (auto& entry : entries) keybinding_entries_[entry.path] = std::move(entry);
  }
  void fail_keybinding_changes(std::optional<std::string> message) {
    keybinding_failure_ = std::move(message);
  }
  const std::vector<std::string>& keybinding_list() const { return keybinding_list_; }
  // The entry at `path`; none when it holds only defaults.
  std::optional<platform::CustomKeybinding> keybinding_entry(const std::string& path) const {
    auto found = keybinding_entries_.find(path);
    if (found == keybinding_entries_.end()) return std::nullopt;
    return found->second;
  }
  int keybinding_changes() const { return keybinding_changes_; }
  // The desktop's binding of shortcuts: without an answer set, bind_desktop_shortcuts fails at
  // once as a session without the service would; with hold_desktop_binds the answers wait for
  // answer_desktop_bind.
  void set_desktop_bind_answer(std::optional<Result<platform::BoundShortcuts>> answer) {
    desktop_bind_answer_ = std::move(answer);
  }
  void hold_desktop_binds() { hold_desktop_binds_ = true; }
  bool answer_desktop_bind(Result<platform::BoundShortcuts> answer) {
    if (pending_desktop_binds_.empty()) return false;
    auto done = std::move(pending_desktop_binds_.front());
    pending_desktop_binds_.erase(pending_desktop_binds_.begin());
    done(std::move(answer));
    return true;
  }
  const std::vector<std::vector<platform::ShortcutOffer>>& desktop_offers() const {
    return desktop_offers_;
  }
  bool simulate_desktop_activation(const std::string& id) {
    if (!desktop_events_.activated) return false;
    desktop_events_.activated(id);
    return true;
  }
  bool simulate_desktop_change(const platform::BoundShortcuts& bound) {
    if (!desktop_events_.changed) return false;
    desktop_events_.changed(bound);
    return true;
  }
  // From now on run_on_ui keeps its tasks until run_ui_tasks(), as a loop that is busy with
  // the current event would.
  void hold_ui_tasks() { hold_ui_tasks_ = true; }
  // Runs the kept tasks in order; the number run.
  std::size_t run_ui_tasks() {
    std::size_t ran = 0;
    while (!ui_tasks_.empty()) {
      auto task = std::move(ui_tasks_.front());
      ui_tasks_.erase(ui_tasks_.begin());
      task();
      ++ran;
    }
    return ran;
  }
  // The tasks run_on_ui_after keeps, with their delays, until run_delayed_tasks().
  std::vector<std::chrono::milliseconds> delayed_task_delays() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& [delay, task] : delayed_tasks_) delays.push_back(delay);
    return delays;
  }
  // Runs the kept delayed tasks in order, as the loop would once their time has come; the
  // number run.
  std::size_t run_delayed_tasks() {
    auto tasks = std::exchange(delayed_tasks_, {});
    for (auto& [delay, task] : tasks) task();
    return tasks.size();
  }
  // The next evaluations that report their outcome fail with `error`; nullopt lets them
  // succeed again. An evaluation in a missing window fails in any case.
  void fail_eval_with(std::optional<std::string> error) { eval_error_ = std::move(error); }
  void fail_notify_with(std::optional<std::string> error) { notify_error_ = std::move(error); }
  // What the next screen captures answer, in order; once used up, a capture is Cancelled.
  void queue_capture(platform::ScreenCaptureResult result) {
    std::lock_guard lock(capture_mutex_);
    captures_.push_back(std::move(result));
  }
  // The captures asked for, as "<scratch folder> <byte limit>". Kept apart from calls():
  // captures run on worker threads.
  std::vector<std::string> capture_requests() {
    std::lock_guard lock(capture_mutex_);
    return capture_requests_;
  }
  void fail_clipboard_with(std::optional<std::string> error) {
    clipboard_error_ = std::move(error);
  }
  void fail_autostart_with(std::optional<std::string> error) {
    autostart_error_ = std::move(error);
  }
  // The dictionaries set_spelling_languages finds installed.
  void set_installed_dictionaries(std::vector<std::string> languages) {
    dictionaries_ = std::move(languages);
  }
  // The languages of each set_spelling_languages, space-separated. Kept apart from calls(): they
  // follow the environment the tests run in.
  const std::vector<std::string>& spelling_requests() const { return spelling_requests_; }
  // What the engine does when a page's text field first takes the focus: opens the installed
  // dictionaries of the last languages asked for and tells whoever asked. False when nobody is
  // waiting to hear.
  bool open_dictionaries() {
    if (!spelling_opened_) return false;
    std::vector<std::string> in_force;
    for (const auto& language : spelling_languages_) {
      if (std::find(dictionaries_.begin(), dictionaries_.end(), language) != dictionaries_.end())
        in_force.push_back(language);
    }
    spelling_opened_(in_force);
    return true;
  }
  // What the context menu feature set; empty handlers when none are.
  const platform::ContextMenuHandlers& context_menu_handlers() const { return menu_handlers_; }
  // What the pasted-and-dropped-files feature set; empty handlers when none are.
  const platform::PageFileHandlers& page_file_handlers() const { return page_file_handlers_; }
  // What the start did with an earlier release's web data, as web_data_moves answers it.
  void set_web_data_moves(std::vector<platform::WebDataMove> moves) {
    web_data_moves_ = std::move(moves);
  }
  // The next clears of the web data fail with `error`; nullopt lets them succeed again. With
  // hold_web_data_clears they wait for finish_web_data_clear, as the engine's do.
  void fail_web_data_clear_with(std::optional<std::string> error) {
    web_data_clear_error_ = std::move(error);
  }
  void hold_web_data_clears() { hold_web_data_clears_ = true; }
  // Ends the oldest waiting clear as the set error says; false when none waits.
  bool finish_web_data_clear() {
    if (held_web_data_clears_.empty()) return false;
    auto done = std::move(held_web_data_clears_.front());
    held_web_data_clears_.erase(held_web_data_clears_.begin());
    end_web_data_clear(done);
    return true;
  }

  // --- What tests read ---------------------------------------------------------------

  struct Tray {
    platform::TrayOptions options;
    std::vector<unsigned char> icon;  // the options' span points here
    std::string tooltip;
    std::optional<std::string> title;
    platform::TrayEventHandler on_event;
    platform::TrayMenuHandler on_menu;
    bool shown = true;  // a panel shows it; set false for a desktop without one
  };
  Tray* tray() { return tray_ ? &*tray_ : nullptr; }

  const std::vector<std::string>& calls() const { return calls_; }
  // What the last successful write put on the clipboard.
  const std::optional<std::string>& clipboard() const { return clipboard_; }
  bool autostart() const { return autostart_; }
  void clear_calls() { calls_.clear(); }
  const std::vector<int>& exit_codes() const { return exit_codes_; }
  // The combinations registered now, in the order of registration.
  const std::vector<platform::KeyCombination>& grabbed() const { return grabbed_; }

  // --- Events the desktop would deliver -----------------------------------------------

  // nullopt when no handler is set.
  std::optional<platform::EventVerdict> simulate_window_event(std::string label,
                                                              platform::WindowEventKind kind) {
    if (!event_handler_) return std::nullopt;
    return event_handler_(platform::WindowEvent{std::move(label), kind});
  }
  std::optional<platform::EventVerdict> simulate_window_event(const platform::WindowEvent& event) {
    if (!event_handler_) return std::nullopt;
    return event_handler_(event);
  }
  // The reply the handler answered through; nullptr when no handler is set.
  std::shared_ptr<RecordingReply> simulate_invoke(platform::Invocation call) {
    if (!invoke_handler_) return nullptr;
    auto reply = std::make_shared<RecordingReply>();
    invoke_handler_(call, reply);
    return reply;
  }

  // A press or release of a registered combination; false when no handler is set.
  bool simulate_shortcut(const platform::KeyCombination& combination, platform::KeyState state) {
    if (!shortcut_handler_) return false;
    shortcut_handler_(combination, state);
    return true;
  }

  // --- platform::Platform ---------------------------------------------------------------

  void run_on_ui(std::function<void()> task) override {
    if (hold_ui_tasks_) {
      ui_tasks_.push_back(std::move(task));
      return;
    }
    task();
  }
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    delayed_tasks_.emplace_back(delay, std::move(task));
  }
  void run_on_ui_and_wait(std::function<void()> task) override { task(); }
  void exit(int code) override {
    record("exit " + std::to_string(code));
    exit_codes_.push_back(code);
  }

  std::optional<fs::path> roaming_data_dir() const override { return roaming_; }
  std::optional<fs::path> local_data_dir() const override { return local_; }

  Result<> create_window(const platform::WindowOptions& options) override {
    const std::string token = options.visible ? std::exchange(activation_token_, {}) : "";
    record("create " + options.label + (token.empty() ? "" : " token=" + token));
    if (create_error_) return error(*create_error_);
    if (windows_.count(options.label) != 0) return error("window exists: " + options.label);
    windows_[options.label] = Window{options, options.visible, false, false};
    return {};
  }
  bool window_exists(std::string_view label) override { return window(label) != nullptr; }
  // Recorded as "bring_forward LABEL", with " restore" when it leaves the minimised state.
  void bring_forward(std::string_view label, platform::Minimised minimised) override {
    const bool restore = minimised == platform::Minimised::Restore;
    const std::string token = std::exchange(activation_token_, {});
    record("bring_forward " + std::string(label) + (restore ? " restore" : "") +
           (token.empty() ? "" : " token=" + token));
    auto* w = window(label);
    if (!w) return;
    w->visible = true;
    if (restore) w->minimized = false;
    for (auto& [name, other] : windows_) other.focused = name == label;
  }
  void set_activation_token(std::string token) override { activation_token_ = std::move(token); }
  void hide(std::string_view label) override {
    record("hide", label);
    if (auto* w = window(label)) {
      w->visible = false;
      w->focused = false;
    }
  }
  void minimise(std::string_view label) override {
    record("minimise", label);
    if (auto* w = window(label)) {
      w->minimized = true;
      w->focused = false;
    }
  }
  std::optional<bool> is_visible(std::string_view label) override {
    auto* w = window(label);
    return w ? std::optional<bool>(w->visible) : std::nullopt;
  }
  std::optional<bool> is_focused(std::string_view label) override {
    auto* w = window(label);
    return w ? std::optional<bool>(w->focused) : std::nullopt;
  }
  void set_size(std::string_view label, int width, int height) override {
    record("size " + std::string(label) + " " + std::to_string(width) + "x" +
           std::to_string(height));
    if (auto* w = window(label)) {
      w->options.width = width;
      w->options.height = height;
    }
  }
  void start_drag(std::string_view label) override { record("drag", label); }
  void load(std::string_view label, std::string url) override {
    record("load " + std::string(label) + " " + url);
  }
  void eval_script(std::string_view label, std::string script) override {
    record("eval " + std::string(label) + " " + script);
  }
  // Recorded as eval_script is; answers at once.
  void eval_script_with_result(std::string_view label, std::string script,
                               std::function<void(Result<>)> done) override {
    record("eval " + std::string(label) + " " + script);
    if (!window(label)) return done(error("no window labelled " + std::string(label)));
    if (eval_error_) return done(error(*eval_error_));
    done({});
  }
  void emit_event(std::string_view label, std::string_view event,
                  std::string payload_json) override {
    record("emit " + std::string(label) + " " + std::string(event) + " " + payload_json);
  }

  void set_network_back_handler(platform::NetworkBackHandler handler) override {
    network_back_ = std::move(handler);
  }
  void check_certificate(
      std::string address,
      std::function<void(std::optional<platform::CertificateProblem>)> done) override {
    record("check certificate " + address);
    done(certificate_problem_);
  }
  // What check_certificate answers.
  std::optional<platform::CertificateProblem> certificate_problem_;
  // As the desktop reports the network back.
  void network_back(platform::NetworkBack why) {
    if (network_back_) network_back_(why);
  }
  void set_page_script(std::string_view label, std::string script) override {
    if (auto* w = window(label)) w->options.page_script = script;
    record("page script", label);
  }
  void set_title(std::string_view label, std::string title) override {
    record("title " + std::string(label) + " " + title);
  }
  void show_origin_bar(std::string_view label, std::optional<platform::OriginBar> bar) override {
    record("origin bar " + std::string(label) + " " +
           (bar ? bar->text + (bar->secure ? " (secure)" : "") : "none"));
  }
  void set_badge_count(std::string_view label, std::optional<std::int64_t> count) override {
    record("badge " + std::string(label) + " " + (count ? std::to_string(*count) : "none"));
  }
  Result<> create_tray(const platform::TrayOptions& options, platform::TrayEventHandler on_event,
                       platform::TrayMenuHandler on_menu) override {
    record("create tray " + options.id);
    if (tray_error_) return error(*tray_error_);
    Tray& t = tray_.emplace();
    t.options = options;
    t.icon.assign(options.icon_rgba.begin(), options.icon_rgba.end());
    t.options.icon_rgba = t.icon;
    t.tooltip = options.tooltip;
    t.on_event = std::move(on_event);
    t.on_menu = std::move(on_menu);
    return {};
  }
  bool tray_exists(std::string_view id) override { return tray_ && tray_->options.id == id; }
  bool tray_shown(std::string_view id) override { return tray_exists(id) && tray_->shown; }
  void set_tray_tooltip(std::string_view id, std::string tooltip) override {
    record("tray tooltip " + std::string(id) + " " + tooltip);
    if (tray_exists(id)) tray_->tooltip = std::move(tooltip);
  }
  void set_tray_title(std::string_view id, std::optional<std::string> title) override {
    record("tray title " + std::string(id) + " " + title.value_or("none"));
    if (tray_exists(id)) tray_->title = std::move(title);
  }
  bool notifications_permitted() override { return notifications_permitted_; }
  Result<> notify(const std::string& title, const std::string& body) override {
    record("notify " + title + " | " + body);
    if (notify_error_) return error(*notify_error_);
    return {};
  }
  // Notices get ids 1, 2, … (a replaced one keeps its id); with notices_refused none is shown.
  void show_notice(platform::Notice notice, platform::NoticeShown shown) override {
    std::uint32_t id = 0;
    if (!notices_refused_) id = notice.replaces != 0 ? notice.replaces : ++last_notice_id_;
    record("notice " + std::to_string(id) + " " + notice.title + " | " + notice.body +
           (notice.progress ? " | " + std::to_string(*notice.progress) + "%" : "") +
           (notice.clickable ? " | clickable" : ""));
    if (id != 0) notices_[id] = notice;
    if (!shown) return;
    if (hold_notice_answers_) {
      held_notice_answers_.push_back([shown = std::move(shown), id] { shown(id); });
      return;
    }
    shown(id);
  }
  // From now on the desktop's answers (the notices' ids) wait for answer_notices(), as a
  // notification server that is slow to reply would make them.
  void hold_notice_answers() { hold_notice_answers_ = true; }
  std::size_t answer_notices() {
    std::size_t answered = 0;
    while (!held_notice_answers_.empty()) {
      auto answer = std::move(held_notice_answers_.front());
      held_notice_answers_.erase(held_notice_answers_.begin());
      answer();
      ++answered;
    }
    return answered;
  }
  void close_notice(std::uint32_t id) override {
    record("close notice " + std::to_string(id));
    notices_.erase(id);
  }
  void set_notice_action_handler(platform::NoticeActionHandler handler) override {
    notice_handler_ = std::move(handler);
  }
  void refuse_notices(bool refused) { notices_refused_ = refused; }

  // Downloads: the folder the platform names (none: it cannot find one), its file system's
  // space (none: it cannot be told), and the host's events, delivered as the engine would.
  void set_downloads_dir(std::optional<std::filesystem::path> dir) {
    downloads_dir_ = std::move(dir);
  }
  void set_disk_space(std::optional<platform::DiskSpace> space) { disk_space_ = space; }
  // The host's answer if it gave one at once; a later one is download_answer's.
  std::optional<std::filesystem::path> simulate_download(const platform::DownloadOffer& offer) {
    if (!download_events_.decide) return std::nullopt;
    download_answers_.erase(offer.id);
    download_events_.decide(offer, [this, id = offer.id](std::optional<std::filesystem::path> p) {
      if (!download_answers_.emplace(id, std::move(p)).second) record("answered twice");
    });
    return download_answer(offer.id).value_or(std::nullopt);
  }
  // None while the host has not answered the offer `id`.
  std::optional<std::optional<std::filesystem::path>> download_answer(std::uint64_t id) const {
    auto it = download_answers_.find(id);
    if (it == download_answers_.end()) return std::nullopt;
    return it->second;
  }
  bool simulate_download_progress(std::uint64_t id, std::uint64_t received,
                                  std::optional<std::uint64_t> total) {
    if (!download_events_.progress) return false;
    download_events_.progress(id, received, total);
    return true;
  }
  bool simulate_download_end(std::uint64_t id, Result<> outcome, bool cancelled = false) {
    if (!download_events_.ended) return false;
    download_events_.ended(id, std::move(outcome), cancelled);
    return true;
  }
  const std::map<std::uint32_t, platform::Notice>& notices() const { return notices_; }
  bool simulate_notice_action(std::uint32_t id, const std::string& action) {
    if (!notice_handler_) return false;
    notice_handler_(id, action);
    return true;
  }

  Result<> shortcuts_supported() override {
    if (shortcuts_unsupported_) return error(*shortcuts_unsupported_);
    return {};
  }
  void set_shortcut_handler(platform::ShortcutHandler handler) override {
    shortcut_handler_ = std::move(handler);
  }
  void unregister_all_shortcuts() override {
    record("ungrab all");
    grabbed_.clear();
  }
  Result<> register_shortcut(const platform::KeyCombination& combination) override {
    const std::string text = platform::to_string(combination);
    record("grab " + text);
    if (auto refused = refused_shortcuts_.find(text); refused != refused_shortcuts_.end()) {
      return error(refused->second);
    }
    grabbed_.push_back(combination);
    return {};
  }
  void set_keyboard_change_handler(platform::KeyboardChangeHandler handler) override {
    keyboard_change_handler_ = std::move(handler);
  }
  void set_download_events(platform::DownloadEvents events) override {
    download_events_ = std::move(events);
  }
  void cancel_download(std::uint64_t id) override {
    record("cancel download " + std::to_string(id));
  }
  std::optional<std::filesystem::path> downloads_dir() override { return downloads_dir_; }
  std::optional<platform::DiskSpace> disk_space(const std::filesystem::path&) override {
    return disk_space_;
  }
  void show_in_folder(const std::filesystem::path& file) override {
    record("show in folder " + file.string());
  }
  Result<> custom_keybindings_supported() override {
    if (!keybindings_supported_) return error("not GNOME");
    return {};
  }
  Result<std::vector<std::string>> custom_keybinding_paths() override {
    if (!keybindings_supported_) return error("not GNOME");
    return keybinding_list_;
  }
  Result<platform::CustomKeybinding> custom_keybinding(const std::string& path) override {
    if (!keybindings_supported_) return error("not GNOME");
    if (auto entry = keybinding_entry(path)) return *entry;
    return platform::CustomKeybinding{path, "", "", ""};
  }
  Result<> change_custom_keybindings(const platform::KeybindingChange& change) override {
    if (!keybindings_supported_) return error("not GNOME");
    if (keybinding_failure_) return error(*keybinding_failure_);
    ++keybinding_changes_;
    for (const auto& entry : change.write) keybinding_entries_[entry.path] = entry;
    keybinding_list_ = change.list;
    for (const auto& path : change.reset) keybinding_entries_.erase(path);
    return {};
  }
  void set_desktop_shortcut_events(platform::DesktopShortcutEvents events) override {
    desktop_events_ = std::move(events);
  }
  void bind_desktop_shortcuts(std::vector<platform::ShortcutOffer> offers,
                              std::function<void(Result<platform::BoundShortcuts>)> done) override {
    std::string line = "desktop bind";
    for (const auto& offer : offers) {
      line += " " + offer.id + "=" + (offer.preferred ? platform::to_string(*offer.preferred) : "");
    }
    record(line);
    desktop_offers_.push_back(std::move(offers));
    if (hold_desktop_binds_) {
      pending_desktop_binds_.push_back(std::move(done));
      return;
    }
    if (desktop_bind_answer_) {
      done(*desktop_bind_answer_);
    } else {
      done(error("no desktop shortcut service"));
    }
  }
  // Dialogs come from worker threads: kept under their own lock, answered with dialog_answer.
  bool ask(const platform::MessageDialog& dialog) override {
    std::lock_guard lock(dialogs_mutex_);
    dialogs_.push_back(dialog);
    return dialog_answer_;
  }
  void set_dialog_answer(bool accept) {
    std::lock_guard lock(dialogs_mutex_);
    dialog_answer_ = accept;
  }
  std::vector<platform::MessageDialog> dialogs() {
    std::lock_guard lock(dialogs_mutex_);
    return dialogs_;
  }

  // Choice dialogs wait until the test answers them (answer_choice), oldest first.
  void choose(const platform::ChoiceDialog& dialog,
              std::function<void(platform::Choice)> done) override {
    choices_.push_back(dialog);
    pending_choices_.push_back(std::move(done));
  }
  const std::vector<platform::ChoiceDialog>& choices() const { return choices_; }
  std::size_t pending_choices() const { return pending_choices_.size(); }
  void answer_choice(platform::Choice choice) {
    auto done = std::move(pending_choices_.front());
    pending_choices_.erase(pending_choices_.begin());
    done(choice);
  }
  void set_permission_handler(platform::PermissionHandler handler) override {
    permission_handler_ = std::move(handler);
  }
  void set_page_notification_handler(platform::PageNotificationHandler handler) override {
    page_notification_handler_ = std::move(handler);
  }
  const platform::PermissionHandler& permission_handler() const { return permission_handler_; }
  const platform::PageNotificationHandler& page_notification_handler() const {
    return page_notification_handler_;
  }

  Result<> write_clipboard_text(std::string text) override {
    record("clipboard " + text);
    if (clipboard_error_) return error(*clipboard_error_);
    clipboard_ = std::move(text);
    return {};
  }

  Result<bool> autostart_enabled() override {
    record("autostart?");
    if (autostart_error_) return error(*autostart_error_);
    return autostart_;
  }
  Result<> enable_autostart() override { return switch_autostart(true); }
  Result<> disable_autostart() override { return switch_autostart(false); }

  // --- Window placement: places and monitors that tests set, operations recorded --------

  void set_monitors(std::vector<platform::Monitor> monitors) { monitors_ = std::move(monitors); }
  void set_placement(std::string label, platform::WindowPlacement placement) {
    placements_[std::move(label)] = placement;
  }
  // As the desktop would report a change; false when no handler is set.
  bool simulate_placement(const std::string& label, const platform::WindowPlacement& placement) {
    placements_[label] = placement;
    if (!placement_handler_) return false;
    placement_handler_(label, placement);
    return true;
  }
  bool has_placement_handler() const { return static_cast<bool>(placement_handler_); }

  std::optional<platform::WindowPlacement> placement(std::string_view label) override {
    if (!window(label)) return std::nullopt;
    auto it = placements_.find(label);
    return it == placements_.end() ? platform::WindowPlacement{} : it->second;
  }
  std::vector<platform::Monitor> monitors() override { return monitors_; }
  void set_decorated(std::string_view label, bool decorated) override {
    record("decorated " + std::string(label) + (decorated ? " on" : " off"));
  }
  void move(std::string_view label, int x, int y) override {
    record("move " + std::string(label) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void resize(std::string_view label, int width, int height) override {
    record("resize " + std::string(label) + " " + std::to_string(width) + "x" +
           std::to_string(height));
  }
  void set_maximized(std::string_view label, bool maximized) override {
    record("maximized " + std::string(label) + (maximized ? " on" : " off"));
  }
  void set_fullscreen(std::string_view label, bool fullscreen) override {
    record("fullscreen " + std::string(label) + (fullscreen ? " on" : " off"));
  }
  void set_placement_handler(platform::PlacementHandler handler) override {
    placement_handler_ = std::move(handler);
  }

  platform::ScreenCaptureResult capture_screen_area(const fs::path& scratch_dir,
                                                    std::size_t max_bytes,
                                                    std::stop_token) override {
    std::lock_guard lock(capture_mutex_);
    capture_requests_.push_back(scratch_dir.string() + " " + std::to_string(max_bytes));
    if (captures_.empty()) return {platform::ScreenCaptureResult::Kind::Cancelled, {}, {}, {}};
    auto next = std::move(captures_.front());
    captures_.erase(captures_.begin());
    return next;
  }

  void set_invoke_handler(platform::InvokeHandler handler) override {
    invoke_handler_ = std::move(handler);
  }
  void set_window_event_handler(platform::WindowEventHandler handler) override {
    event_handler_ = std::move(handler);
  }

  void set_context_menu_handlers(platform::ContextMenuHandlers handlers) override {
    menu_handlers_ = std::move(handlers);
  }
  void set_page_file_handlers(platform::PageFileHandlers handlers) override {
    page_file_handlers_ = std::move(handlers);
  }
  void set_spelling_languages(std::vector<std::string> languages,
                              platform::SpellingOpened opened) override {
    std::string line;
    for (const auto& language : languages) line += (line.empty() ? "" : " ") + language;
    spelling_requests_.push_back(line);
    spelling_languages_ = std::move(languages);
    spelling_opened_ = std::move(opened);
  }
  // --- Browser operations: recorded; the history is what tests set --------------------

  void set_key_handler(platform::KeyHandler handler) override { key_handler_ = std::move(handler); }
  // A key press as the window would report it; nullopt when no handler is set.
  std::optional<bool> simulate_key(const platform::PressedKey& press) {
    if (!key_handler_) return std::nullopt;
    return key_handler_(press);
  }
  // The addresses `step` entries away in the window's history.
  void set_history(std::string label, std::map<int, std::string> entries) {
    history_[std::move(label)] = std::move(entries);
  }
  void set_zoom(std::string_view label, double level) override {
    record("zoom " + std::string(label) + " " + std::to_string(level).substr(0, 4));
  }
  void open_find_bar(std::string_view label, const platform::FindBarTexts& texts) override {
    record("find " + std::string(label) + " " + texts.placeholder);
  }
  void print_page(std::string_view label) override { record("print", label); }
  void set_print_events(platform::PrintEvents events) override {
    print_events_ = std::move(events);
  }
  void set_fullscreen_events(platform::FullscreenEvents events) override {
    fullscreen_events_ = std::move(events);
  }
  // What the window does with a page's ask, as the backend would ask the host.
  const platform::PrintEvents& print_events() const { return print_events_; }
  const platform::FullscreenEvents& fullscreen_events() const { return fullscreen_events_; }
  void reload_page(std::string_view label) override { record("reload", label); }
  std::optional<std::string> history_address(std::string_view label, int step) override {
    auto window = history_.find(label);
    if (window == history_.end()) return std::nullopt;
    auto entry = window->second.find(step);
    if (entry == window->second.end()) return std::nullopt;
    return entry->second;
  }
  void go_through_history(std::string_view label, int step) override {
    record("history " + std::string(label) + " " + std::to_string(step));
  }

  // --- Website data -------------------------------------------------------------------

  std::vector<platform::WebDataMove> web_data_moves() override { return web_data_moves_; }
  void forget_cached_pages() override { record("forget cached pages"); }
  void clear_web_data(std::function<void(Result<>)> done) override {
    record("clear web data");
    if (hold_web_data_clears_) {
      held_web_data_clears_.push_back(std::move(done));
      return;
    }
    end_web_data_clear(done);
  }

  int run_loop() override {
    if (loop_body_) loop_body_(*this);
    return exit_codes_.empty() ? loop_result_ : exit_codes_.back();
  }

 private:
  bool keybindings_supported_ = false;
  std::vector<std::string> keybinding_list_;
  std::map<std::string, platform::CustomKeybinding> keybinding_entries_;
  std::optional<std::string> keybinding_failure_;
  int keybinding_changes_ = 0;
  std::mutex dialogs_mutex_;
  std::vector<platform::MessageDialog> dialogs_;
  bool dialog_answer_ = false;
  void record(std::string line) { calls_.push_back(std::move(line)); }
  platform::NetworkBackHandler network_back_;
  Result<> switch_autostart(bool on) {
    record(on ? "autostart on" : "autostart off");
    if (autostart_error_) return error(*autostart_error_);
    autostart_ = on;
    return {};
  }
  void record(std::string_view action, std::string_view label) {
    record(std::string(action) + " " + std::string(label));
  }
  void end_web_data_clear(const std::function<void(Result<>)>& done) {
    if (web_data_clear_error_) {
      done(error(*web_data_clear_error_));
    } else {
      done({});
    }
  }

  std::vector<std::string> calls_;
  std::map<std::string, Window, std::less<>> windows_;
  std::optional<fs::path> roaming_;
  std::optional<fs::path> local_;
  std::optional<std::string> create_error_;
  std::optional<std::string> tray_error_;
  std::optional<Tray> tray_;
  bool notifications_permitted_ = true;
  std::optional<std::string> notify_error_;
  std::mutex capture_mutex_;
  std::vector<platform::ScreenCaptureResult> captures_;
  std::vector<std::string> capture_requests_;
  std::optional<std::string> clipboard_error_;
  std::optional<std::string> clipboard_;
  std::optional<std::string> autostart_error_;
  bool autostart_ = false;
  std::vector<int> exit_codes_;
  int loop_result_ = 0;
  std::function<void(RecordingPlatform&)> loop_body_;
  platform::InvokeHandler invoke_handler_;
  platform::WindowEventHandler event_handler_;
  platform::KeyHandler key_handler_;
  std::map<std::string, std::map<int, std::string>, std::less<>> history_;
  std::optional<std::string> shortcuts_unsupported_;
  std::map<std::string, std::string> refused_shortcuts_;
  std::optional<Result<platform::BoundShortcuts>> desktop_bind_answer_;
  bool hold_desktop_binds_ = false;
  std::vector<std::function<void(Result<platform::BoundShortcuts>)>> pending_desktop_binds_;
  std::vector<std::vector<platform::ShortcutOffer>> desktop_offers_;
  platform::DesktopShortcutEvents desktop_events_;
  std::string activation_token_;
  bool notices_refused_ = false;
  bool hold_notice_answers_ = false;
  std::vector<std::function<void()>> held_notice_answers_;
  std::optional<std::filesystem::path> downloads_dir_;
  platform::DownloadEvents download_events_;
  std::optional<platform::DiskSpace> disk_space_;
  std::map<std::uint64_t, std::optional<std::filesystem::path>> download_answers_;
  std::uint32_t last_notice_id_ = 0;
  std::map<std::uint32_t, platform::Notice> notices_;
  platform::NoticeActionHandler notice_handler_;
  std::vector<platform::KeyCombination> grabbed_;
  platform::ShortcutHandler shortcut_handler_;
  platform::KeyboardChangeHandler keyboard_change_handler_;
  std::vector<platform::Monitor> monitors_;
  std::map<std::string, platform::WindowPlacement, std::less<>> placements_;
  platform::PlacementHandler placement_handler_;
  bool hold_ui_tasks_ = false;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed_tasks_;
  std::optional<std::string> eval_error_;
  std::vector<std::function<void()>> ui_tasks_;
  std::vector<platform::ChoiceDialog> choices_;
  std::vector<std::function<void(platform::Choice)>> pending_choices_;
  platform::PermissionHandler permission_handler_;
  platform::PageNotificationHandler page_notification_handler_;
  std::vector<std::string> dictionaries_;
  std::vector<std::string> spelling_requests_;
  std::vector<std::string> spelling_languages_;
  platform::SpellingOpened spelling_opened_;
  platform::ContextMenuHandlers menu_handlers_;
  platform::PageFileHandlers page_file_handlers_;
  platform::PrintEvents print_events_;
  platform::FullscreenEvents fullscreen_events_;
  std::vector<platform::WebDataMove> web_data_moves_;
  std::optional<std::string> web_data_clear_error_;
  bool hold_web_data_clears_ = false;
  std::vector<std::function<void(Result<>)>> held_web_data_clears_;
};

}  // namespace orvan::test_support
