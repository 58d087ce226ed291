/*
 * Runs the application on GTK's main loop and routes the host's calls to the windows, tray,
 * notifier, shortcuts and downloads behind it. Calls may come from other threads: those that touch
 * GTK state are posted to the UI thread, and those that need an answer wait for it there. Windows
 * are found by label inside the posted task, so one that has closed meanwhile is simply missed.
 * Events go the other way, from the parts through the deliver methods to the host's handlers. A
 * quit request is remembered, so it also works before the loop starts.
 */
#include "platform/gtk/gtk_platform.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <system_error>
#include <utility>

#include "platform/gtk/certificate_check.h"
#include "platform/gtk/choice_dialog.h"
#include "platform/gtk/color_scheme.h"
#include "platform/gtk/download_watch.h"
#include "platform/gtk/file_manager.h"
#include "platform/gtk/gnome_keybindings.h"
#include "platform/gtk/known_folders.h"
#include "platform/gtk/network_watch.h"
#include "platform/gtk/notifier.h"
#include "platform/gtk/permission_requests.h"
#include "platform/gtk/portal_shortcuts.h"
#include "platform/gtk/screen_capture.h"
#include "platform/gtk/spell_checking.h"
#include "platform/gtk/tray_icon.h"
#include "platform/gtk/web_session.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/x11_shortcuts.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/page_call.h"

namespace orvan::gtk {
namespace {

using Task = std::function<void()>;

// Returning G_SOURCE_REMOVE makes each posted task run once; GLib then calls free_task() on it.
gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

// The sources' destroy notify: it also frees a task whose source is removed before it has run.
void free_task(gpointer data) {
  std::unique_ptr<Task>(static_cast<Task*>(data));
}

}  // namespace

namespace {

// The entry for this program, resolved anew on every call like the other XDG folders.
Result<XdgAutostart> autostart_entry(const platform::StartOptions& options) {
  // The entry is the file `autostart/<app_id>.desktop` under the configuration folder. It names
  // `options.program` where that is set, else the path that /proc/self/exe points to.
  auto config = xdg_config_home();
  if (!config) return error("otomatik başlatma dizini bulunamadı");
  std::string program = options.program;
  if (program.empty()) {
    std::error_code ec;
    program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return error("çalıştırılabilir dosya bulunamadı: " + ec.message());
  }
  return XdgAutostart({*config / "autostart" / (options.app_id + ".desktop"), std::move(program),
                       options.display_name, options.app_id});
}

// The session's folders under the application's identifier, and the ones WebKit's default
// session used, named after the program (the name the backend gives GLib).
std::optional<platform::WebFolders> web_folders_of(const platform::StartOptions& options) {
  // Both folders are needed: with either missing there is no value at all rather than half a set.
  auto data = xdg_data_home();
  auto cache = xdg_cache_home();
  if (!data || !cache) return std::nullopt;
  return platform::web_folders(*data, *cache, options.app_id, options.program_name);
}

// GLib dispatches this from the main loop and not in the signal handler itself, so it may call
// exit() freely. The source is kept, because the destructor removes it by its id and a second
// signal must still find it.
gboolean on_quit_signal(gpointer platform) {
  static_cast<GtkPlatform*>(platform)->exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Has to run on the UI thread, whose id is taken here, and with the display already open, since
// its type is read. `options` is moved away by the first initialiser, so the others read
// `options_`, which must therefore be declared before the members built from it.
GtkPlatform::GtkPlatform(platform::StartOptions options, bool gpu_rendering)
    : options_(std::move(options)),
      ui_thread_(std::this_thread::get_id()),
      x11_display_(GDK_IS_X11_DISPLAY(gdk_display_get_default())),
      gpu_rendering_(gpu_rendering),
      session_(std::make_unique<WebSession>(web_folders_of(options_), options_.local_scheme)),
      notifier_(std::make_unique<Notifier>(options_.display_name, options_.app_id,
                                           options_.icon.rgba, options_.icon.size)),
      shortcuts_(std::make_unique<X11Shortcuts>()),
      color_scheme_(std::make_unique<ColorScheme>()) {
  quit_signals_ = {g_unix_signal_add(SIGTERM, &on_quit_signal, this),
                   g_unix_signal_add(SIGINT, &on_quit_signal, this)};
  // After an update, an entry of the previous version would start that version (or nothing).
  if (auto entry = autostart_entry(options_)) (void)entry->update_within(options_.installation);
}

// The signal sources go first, as they hold a bare pointer to this object. The parts that call
// back into the platform follow, while the windows still exist, and the windows go last.
GtkPlatform::~GtkPlatform() {
  for (guint source : quit_signals_) {
    if (source != 0) g_source_remove(source);
  }
  loop_ended_ = true;
  color_scheme_.reset();
  downloads_.reset();
  portal_shortcuts_.reset();
  shortcuts_.reset();
  tray_.reset();
  // Moved out before they are destroyed, so that a lookup by label made while a window goes does
  // not walk a map that is being torn down.
  auto windows = std::move(windows_);
  windows.clear();
}

// May be called from any thread, and returns before the task runs. The default priority, higher
// than an idle source normally has, keeps the task from waiting behind redraws. Tasks posted this
// way run in the order they were posted.
void GtkPlatform::run_on_ui(std::function<void()> task) {
  auto boxed = std::make_unique<Task>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, boxed.release(), &free_task);
}

// A delay below zero counts as zero. Without the clamp, -5 would turn into 4294967291 as an
// unsigned number, a wait of over 49 days.
void GtkPlatform::run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto boxed = std::make_unique<Task>(std::move(task));
  g_timeout_add_full(G_PRIORITY_DEFAULT,
                     static_cast<guint>(std::max<std::int64_t>(0, delay.count())), &run_task,
                     boxed.release(), &free_task);
}

// On the UI thread the task runs directly, since waiting there would block the loop that has to
// run it. From another thread this returns only when the loop has got to the task, so the caller
// must hold no lock that the UI thread could want. The wait is also what lets callers capture
// their locals by reference.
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

// On the UI thread the task runs before this returns, and so ahead of tasks posted earlier that
// are still queued. Code that must come after those, or outside the current GTK callback, uses
// run_on_ui() instead.
void GtkPlatform::on_ui(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
  } else {
    run_on_ui(std::move(task));
  }
}

// Brings a value back from the UI thread. The answer is made empty first and assigned by the task,
// so the query's result type needs a default constructor.
template <typename F>
auto GtkPlatform::ask_ui(F query) -> decltype(query()) {
  if (on_ui_thread()) return query();
  decltype(query()) answer{};
  run_on_ui_and_wait([&] { answer = query(); });
  return answer;
}

// The label is copied because the task can outlive the caller's view of it. The lookup is inside
// the task, as `windows_` belongs to the UI thread. If no window has the label by then, the action
// is dropped without a word; a caller that owes someone a reply has to do its own lookup, as
// eval_script_with_result() does.
void GtkPlatform::with_window(std::string_view label, std::function<void(WebWindow&)> action) {
  on_ui([this, label = std::string(label), action = std::move(action)] {
    if (auto* w = find(label)) action(*w);
  });
}

// An empty answer means that no window has the label. A query that itself returns an optional
// gives one optional inside another, which keeps "no window" apart from "no value".
template <typename F>
auto GtkPlatform::ask_window(std::string_view label, F query)
    -> std::optional<decltype(query(std::declval<WebWindow&>()))> {
  using Answer = std::optional<decltype(query(std::declval<WebWindow&>()))>;
  return ask_ui([&]() -> Answer {
    if (auto* w = find(label)) return query(*w);
    return std::nullopt;
  });
}

void GtkPlatform::with_tray(std::string_view id, std::function<void(TrayIcon&)> action) {
  on_ui([this, id = std::string(id), action = std::move(action)] {
    if (tray_ && tray_id_ == id) action(*tray_);
  });
}

// Null when there is no such window. The map owns the window, so the pointer is good only within
// the current UI task and must not be kept.
WebWindow* GtkPlatform::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The request is recorded even when no loop runs, and run_loop() then returns without starting
// one. gtk_main_quit() is called only inside a running loop, as GTK requires. With several calls
// the last code counts.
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
  // Tells threads that poll in ask() that their dialog will get no answer from this loop.
  loop_ended_ = true;
  return exit_code_;
}

std::optional<std::filesystem::path> GtkPlatform::roaming_data_dir() const {
  return xdg_config_home();
}

std::optional<std::filesystem::path> GtkPlatform::local_data_dir() const {
  return xdg_data_home();
}

WebKitWebContext* GtkPlatform::web_context() const {
  return session_->context();
}

// Made once, before the loop and every thread: read without a lock.
std::vector<platform::WebDataMove> GtkPlatform::web_data_moves() {
  return session_->moves();
}

void GtkPlatform::clear_web_data(std::function<void(Result<>)> done) {
  on_ui([this, done = std::move(done)]() mutable { session_->clear(std::move(done)); });
}

void GtkPlatform::forget_cached_pages() {
  on_ui([this] { session_->forget_cached(); });
}

// Waits for the window to be made and refuses a label in use. A window with a process group is
// given the view of the first window found in the same group, as WebKit lets related views share a
// web process; an empty group never matches.
Result<> GtkPlatform::create_window(const platform::WindowOptions& options) {
  return ask_ui([&]() -> Result<> {
    if (find(options.label)) return error("a window labelled " + options.label + " exists");
    WebKitWebView* related = nullptr;
    if (!options.process_group.empty()) {
      for (const auto& [label, window] : windows_) {
        if (window->process_group() == options.process_group) {
          related = window->view();
          break;
        }
      }
    }
    // Only a visible window spends the activation token; a hidden one leaves it for the next
    // bring_forward() or visible window. It is taken after the label check, so a refused window
    // does not use it up.
    const std::string token = options.visible ? std::exchange(activation_token_, {}) : "";
    // The window is complete before it enters the map, so a lookup of its label from within its
    // constructor finds nothing.
    windows_.emplace(options.label, std::make_unique<WebWindow>(*this, options, related, token));
    return {};
  });
}

bool GtkPlatform::window_exists(std::string_view label) {
  return ask_ui([&] { return find(label) != nullptr; });
}

void GtkPlatform::bring_forward(std::string_view label, platform::Minimised minimised) {
  with_window(label, [this, minimised](WebWindow& w) {
    // A token is good for one activation.
    w.toplevel().bring_forward(minimised == platform::Minimised::Restore,
                               std::exchange(activation_token_, {}));
  });
}

void GtkPlatform::set_activation_token(std::string token) {
  on_ui([this, token = std::move(token)]() mutable { activation_token_ = std::move(token); });
}

void GtkPlatform::hide(std::string_view label) {
  with_window(label, [](WebWindow& w) { w.toplevel().hide(); });
}

void GtkPlatform::minimise(std::string_view label) {
  with_window(label, [](WebWindow& w) { w.toplevel().minimise(); });
}

std::optional<bool> GtkPlatform::is_visible(std::string_view label) {
  return ask_window(label, [](WebWindow& w) { return w.toplevel().visible(); });
}

std::optional<bool> GtkPlatform::is_focused(std::string_view label) {
  return ask_window(label, [](WebWindow& w) { return w.toplevel().focused(); });
}

void GtkPlatform::set_size(std::string_view label, int width, int height) {
  with_window(label, [width, height](WebWindow& w) { w.toplevel().set_size(width, height); });
}

void GtkPlatform::start_drag(std::string_view label) {
  with_window(label, [](WebWindow& w) { w.toplevel().start_drag(); });
}

void GtkPlatform::load(std::string_view label, std::string url) {
  with_window(label, [url = std::move(url)](WebWindow& w) { w.load(url); });
}

void GtkPlatform::eval_script(std::string_view label, std::string script) {
  with_window(label, [script = std::move(script)](WebWindow& w) { w.page().eval(script); });
}

// `done` gets a result in either case: from the page, or an error here when the window is gone.
// with_window() would drop it in the second case and leave the caller waiting.
void GtkPlatform::eval_script_with_result(std::string_view label, std::string script,
                                          std::function<void(Result<>)> done) {
  on_ui([this, label = std::string(label), script = std::move(script),
         done = std::move(done)]() mutable {
    if (auto* w = find(label)) {
      w->page().eval(script, std::move(done));
    } else {
      done(error("no window labelled " + label));
    }
  });
}

void GtkPlatform::emit_event(std::string_view label, std::string_view event,
                             std::string payload_json) {
  // The script is built on the calling thread, so neither view has to outlive this call. It runs
  // in the host's script world, whereas eval_script() names none.
  with_window(label, [script = platform::page_call::event_script(event, payload_json)](
                         WebWindow& w) { w.page().eval(script, platform::page_call::kHostWorld); });
}

void GtkPlatform::set_network_back_handler(platform::NetworkBackHandler handler) {
  on_ui([this, handler = std::move(handler)]() mutable {
    // The old watch goes before the new one is made, so the two never report side by side. An
    // empty handler just ends the watching.
    network_watch_.reset();
    if (handler) network_watch_ = std::make_unique<gtk::NetworkWatch>(std::move(handler));
  });
}

void GtkPlatform::check_certificate(
    std::string address, std::function<void(std::optional<platform::CertificateProblem>)> done) {
  on_ui([address = std::move(address), done = std::move(done)]() mutable {
    gtk::check_certificate(address, 5000, std::move(done));
  });
}

void GtkPlatform::set_page_script(std::string_view label, std::string script) {
  with_window(label,
              [script = std::move(script)](WebWindow& w) { w.channel().set_page_script(script); });
}

void GtkPlatform::set_title(std::string_view label, std::string title) {
  with_window(label, [title = std::move(title)](WebWindow& w) { w.toplevel().set_title(title); });
}

void GtkPlatform::show_origin_bar(std::string_view label, std::optional<platform::OriginBar> bar) {
  with_window(label, [bar = std::move(bar)](WebWindow& w) {
    // No bar given means hide. A window that has no origin bar ignores both.
    if (OriginBar* shown = w.origin_bar()) bar ? shown->show(*bar) : shown->hide();
  });
}

// Linux desktops have no common per-window badge; the tray carries the count.
void GtkPlatform::set_badge_count(std::string_view, std::optional<std::int64_t>) {}

// Assigned on the calling thread with no lock, as are the window event, key, placement, context
// menu and page file handlers. They have to be set while nothing can be delivering to them, unlike
// the permission handler, which is handed over on the UI thread.
void GtkPlatform::set_invoke_handler(platform::InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
}

void GtkPlatform::set_window_event_handler(platform::WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
}

void GtkPlatform::set_key_handler(platform::KeyHandler handler) {
  key_handler_ = std::move(handler);
}

// Without a handler the answer is false, the same as from a handler that does not take the key.
bool GtkPlatform::deliver_key(const platform::PressedKey& press) {
  return key_handler_ && key_handler_(press);
}

void GtkPlatform::set_zoom(std::string_view label, double level) {
  with_window(label, [level](WebWindow& w) { w.controls().set_zoom(level); });
}

void GtkPlatform::open_find_bar(std::string_view label, const platform::FindBarTexts& texts) {
  with_window(label, [texts](WebWindow& w) { w.controls().open_find_bar(texts); });
}

void GtkPlatform::print_page(std::string_view label) {
  // The dialog runs a loop of its own until it closes: from the loop, never inside the key
  // press that asked for it.
  run_on_ui([this, label = std::string(label)] {
    if (auto* w = find(label)) {
      w->controls().run_print_dialog();
    } else if (print_events_.closed) {
      // The host counts the dialog as open until it hears of it.
      print_events_.closed(label, false, platform::PrintEnd::Dismissed);
    }
  });
}

void GtkPlatform::set_print_events(platform::PrintEvents events) {
  on_ui([this, events = std::move(events)]() mutable { print_events_ = std::move(events); });
}

void GtkPlatform::set_fullscreen_events(platform::FullscreenEvents events) {
  on_ui([this, events = std::move(events)]() mutable { fullscreen_events_ = std::move(events); });
}

void GtkPlatform::reload_page(std::string_view label) {
  with_window(label, [](WebWindow& w) { w.controls().reload(); });
}

// "No window" and "no address at that step" both come back empty: value_or() flattens the two
// optionals into one.
std::optional<std::string> GtkPlatform::history_address(std::string_view label, int step) {
  return ask_window(label, [step](WebWindow& w) { return w.controls().history_address(step); })
      .value_or(std::nullopt);
}

void GtkPlatform::go_through_history(std::string_view label, int step) {
  with_window(label, [step](WebWindow& w) { w.controls().go_through_history(step); });
}

// Holds one tray icon at a time. The id is stored only once the icon has been made, so a failed
// attempt changes nothing and may be repeated.
Result<> GtkPlatform::create_tray(const platform::TrayOptions& options,
                                  platform::TrayEventHandler on_event,
                                  platform::TrayMenuHandler on_menu) {
  return ask_ui([&]() -> Result<> {
    if (tray_) return error("a tray icon exists");
    auto icon = create_tray_icon(options, x11_display_, std::move(on_event), std::move(on_menu));
    if (!icon) return error(icon.error());
    tray_ = std::move(icon).value();
    tray_id_ = options.id;
    return {};
  });
}

bool GtkPlatform::tray_exists(std::string_view id) {
  return ask_ui([&] { return tray_ && tray_id_ == id; });
}

bool GtkPlatform::tray_shown(std::string_view id) {
  return ask_ui([&] { return tray_ && tray_id_ == id && tray_->shown(); });
}

void GtkPlatform::set_tray_tooltip(std::string_view id, std::string tooltip) {
  with_tray(id, [tooltip = std::move(tooltip)](TrayIcon& t) { t.set_tooltip(tooltip); });
}

void GtkPlatform::set_tray_title(std::string_view id, std::optional<std::string> title) {
  with_tray(id, [title = title.value_or("")](TrayIcon& t) { t.set_title(title); });
}

bool GtkPlatform::notifications_permitted() {
  return ask_ui([this] { return notifier_->available(); });
}

Result<> GtkPlatform::notify(const std::string& title, const std::string& body) {
  return ask_ui([&] { return notifier_->notify(title, body); });
}

void GtkPlatform::set_download_events(platform::DownloadEvents events) {
  on_ui([this, events = std::move(events)]() mutable {
    // The watch is made with the first handlers and kept; later calls only replace its events.
    if (!downloads_) {
      downloads_ = std::make_unique<DownloadWatch>(
          web_context(),
          [this](WebKitWebView* view, WebKitDownload* download, platform::DownloadOffer& offer) {
            // Finds the window whose view began the download and fills in what only the platform
            // knows. When no window has that view, the offer keeps the fields it came with.
            for (const auto& [label, window] : windows_) {
              if (window->view() != view) continue;
              offer.window = label;
              DownloadSources& sources = window->page().download_sources();
              offer.user_inputs = sources.user_inputs();
              WebKitURIResponse* response = webkit_download_get_response(download);
              // The response's address can differ from the one asked for, after a redirect, so
              // both are passed on. A download without a response yet passes an empty one.
              const char* answered = response ? webkit_uri_response_get_uri(response) : nullptr;
              offer.from_frame = sources.take_frame_answer(offer.url, answered ? answered : "");
              return;
            }
          });
    }
    downloads_->set_events(std::move(events));
  });
}

void GtkPlatform::cancel_download(std::uint64_t id) {
  on_ui([this, id] {
    // Before any handlers were set there is no watch, and so no download to cancel.
    if (downloads_) downloads_->cancel(id);
  });
}

// Asks the file system on the calling thread. The first number is what an ordinary process may
// still use, which can be less than what is free. A folder that does not exist gives no value.
std::optional<platform::DiskSpace> GtkPlatform::disk_space(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto space = std::filesystem::space(folder, ec);
  if (ec) return std::nullopt;
  return platform::DiskSpace{space.available, space.capacity};
}

std::optional<std::filesystem::path> GtkPlatform::downloads_dir() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Without a user-dirs entry GLib names none (or the home folder itself); the usual one then.
  std::filesystem::path folder = dir && g_strcmp0(dir, g_get_home_dir()) != 0
                                     ? std::filesystem::path(dir)
                                     : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ec;
  // A folder that exists already is no error. The check after it catches a path that cannot be
  // used as a folder.
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

void GtkPlatform::show_in_folder(const std::filesystem::path& file) {
  on_ui([file] { show_file_in_folder(file); });
}

void GtkPlatform::show_notice(platform::Notice notice, platform::NoticeShown shown) {
  on_ui([this, notice = std::move(notice), shown = std::move(shown)]() mutable {
    notifier_->show(notice, std::move(shown));
  });
}

void GtkPlatform::close_notice(std::uint32_t id) {
  on_ui([this, id] { notifier_->close(id); });
}

void GtkPlatform::set_notice_action_handler(platform::NoticeActionHandler handler) {
  on_ui([this, handler = std::move(handler)]() mutable {
    notifier_->set_action_handler(std::move(handler));
  });
}

Result<> GtkPlatform::shortcuts_supported() {
  return ask_ui([this] { return shortcuts_->supported(); });
}

// Waits, as do the two other calls that change the shortcuts without returning a result, so the
// change has been made when the caller goes on.
void GtkPlatform::set_shortcut_handler(platform::ShortcutHandler handler) {
  run_on_ui_and_wait([&] { shortcuts_->set_handler(std::move(handler)); });
}

void GtkPlatform::unregister_all_shortcuts() {
  run_on_ui_and_wait([this] { shortcuts_->unregister_all(); });
}

Result<> GtkPlatform::register_shortcut(const platform::KeyCombination& combination) {
  return ask_ui([&] { return shortcuts_->register_combination(combination); });
}

void GtkPlatform::set_keyboard_change_handler(platform::KeyboardChangeHandler handler) {
  run_on_ui_and_wait([&] { shortcuts_->set_keyboard_handler(std::move(handler)); });
}

void GtkPlatform::set_desktop_shortcut_events(platform::DesktopShortcutEvents events) {
  on_ui([this, events = std::move(events)]() mutable {
    // Kept here as well because the portal part is made at the first bind: events set before then
    // are handed to it there, and later ones go to it at once.
    desktop_shortcut_events_ = std::move(events);
    if (portal_shortcuts_) portal_shortcuts_->set_events(desktop_shortcut_events_);
  });
}

void GtkPlatform::bind_desktop_shortcuts(
    std::vector<platform::ShortcutOffer> offers,
    std::function<void(Result<platform::BoundShortcuts>)> done) {
  on_ui([this, offers = std::move(offers), done = std::move(done)]() mutable {
    if (!portal_shortcuts_) {
      portal_shortcuts_ = std::make_unique<PortalShortcuts>();
      portal_shortcuts_->set_events(desktop_shortcut_events_);
    }
    portal_shortcuts_->bind(std::move(offers), std::move(done));
  });
}

// This and the next three calls run on the calling thread. They need no window or GTK state, and a
// new GnomeKeybindings each time carries nothing over.
Result<> GtkPlatform::custom_keybindings_supported() {
  return GnomeKeybindings().supported();
}

Result<std::vector<std::string>> GtkPlatform::custom_keybinding_paths() {
  return GnomeKeybindings().paths();
}

Result<platform::CustomKeybinding> GtkPlatform::custom_keybinding(const std::string& path) {
  return GnomeKeybindings().entry(path);
}

Result<> GtkPlatform::change_custom_keybindings(const platform::KeybindingChange& change) {
  return GnomeKeybindings().change(change);
}

Result<> GtkPlatform::write_clipboard_text(std::string text) {
  return ask_ui([&]() -> Result<> {
    GdkDisplay* display = gdk_display_get_default();
    GtkClipboard* clipboard =
        display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
    if (!clipboard) return error("pano yok");
    // GTK takes UTF-8 only; a broken sequence becomes U+FFFD instead of failing the copy.
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    // Ending at the first null byte is right here: the conversion was given the length, so null
    // bytes inside the text have been replaced too.
    gtk_clipboard_set_text(clipboard, valid.get(), -1);
    return {};
  });
}

// This and the two calls below build the entry anew, so a configuration folder that cannot be
// found is reported by each of them and not once at the start.
Result<bool> GtkPlatform::autostart_enabled() {
  auto entry = autostart_entry(options_);
  if (!entry) return error(entry.error());
  return entry->enabled();
}

Result<> GtkPlatform::enable_autostart() {
  auto entry = autostart_entry(options_);
  if (!entry) return error(entry.error());
  return entry->enable();
}

Result<> GtkPlatform::disable_autostart() {
  auto entry = autostart_entry(options_);
  if (!entry) return error(entry.error());
  return entry->disable();
}

std::optional<platform::WindowPlacement> GtkPlatform::placement(std::string_view label) {
  return ask_window(label, [](WebWindow& w) { return w.toplevel().placement(); });
}

// GDK gives work areas in logical pixels, and each is multiplied by its monitor's scale: 1280x720
// at scale 2 becomes 2560x1440. The factor is kept at 1 or more, so that an area cannot collapse
// to nothing. Without a display the list is empty.
std::vector<platform::Monitor> GtkPlatform::monitors() {
  return ask_ui([] {
    std::vector<platform::Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (!monitor) continue;
      GdkRectangle area{};
      gdk_monitor_get_workarea(monitor, &area);
      const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
      monitors.push_back(
          {{area.x * factor, area.y * factor, area.width * factor, area.height * factor},
           gdk_monitor_is_primary(monitor) != FALSE,
           factor});
    }
    return monitors;
  });
}

void GtkPlatform::set_decorated(std::string_view label, bool decorated) {
  with_window(label, [decorated](WebWindow& w) { w.toplevel().set_decorated(decorated); });
}

void GtkPlatform::move(std::string_view label, int x, int y) {
  with_window(label, [x, y](WebWindow& w) { w.toplevel().move_to(x, y); });
}

void GtkPlatform::resize(std::string_view label, int width, int height) {
  with_window(label, [width, height](WebWindow& w) { w.toplevel().resize_to(width, height); });
}

void GtkPlatform::set_maximized(std::string_view label, bool maximized) {
  with_window(label, [maximized](WebWindow& w) { w.toplevel().set_maximized(maximized); });
}

void GtkPlatform::set_fullscreen(std::string_view label, bool fullscreen) {
  with_window(label, [fullscreen](WebWindow& w) { w.toplevel().set_fullscreen(fullscreen); });
}

void GtkPlatform::set_placement_handler(platform::PlacementHandler handler) {
  placement_handler_ = std::move(handler);
}

void GtkPlatform::set_context_menu_handlers(platform::ContextMenuHandlers handlers) {
  menu_handlers_ = std::move(handlers);
}

void GtkPlatform::set_page_file_handlers(platform::PageFileHandlers handlers) {
  page_file_handlers_ = std::move(handlers);
}

void GtkPlatform::set_spelling_languages(std::vector<std::string> languages,
                                         platform::SpellingOpened opened) {
  // The languages wait until a text field is first used, so dictionaries are not opened for pages
  // where nobody types. A second call before that replaces the first, whose `opened` is then not
  // called. After it, each call takes effect at once.
  on_ui([this, wanted = WantedSpelling{std::move(languages), std::move(opened)}]() mutable {
    spelling_wanted_ = std::move(wanted);
    if (text_field_used_) open_dictionaries();
  });
}

void GtkPlatform::text_field_focused() {
  // Only the first focus counts. The flag stays set even when no languages are waiting, so a later
  // set_spelling_languages() opens them directly.
  if (text_field_used_) return;
  text_field_used_ = true;
  // At once, before the rest of what the page sent with the focus: a right click that gave it
  // asks for the clicked word's spelling next, and its menu would miss the corrections.
  open_dictionaries();
}

// Every window's view lives in the session's context.
void GtkPlatform::open_dictionaries() {
  // The request is taken out before it is used, so it is applied once, and `opened` may ask for
  // other languages without its new request being wiped afterwards.
  if (auto wanted = std::exchange(spelling_wanted_, std::nullopt)) {
    const auto in_force = use_spelling_languages(web_context(), wanted->languages);
    if (wanted->opened) wanted->opened(in_force);
  }
}

void GtkPlatform::deliver_placement(const std::string& label,
                                    const platform::WindowPlacement& placement) {
  if (placement_handler_) placement_handler_(label, placement);
}

platform::ScreenCaptureResult GtkPlatform::capture_screen_area(
    const std::filesystem::path& scratch_dir, std::size_t max_bytes, std::stop_token stop) {
  // Waits for the user on the calling worker thread; nothing of it touches the UI thread.
  return gtk::capture_screen_area(scratch_dir, max_bytes, std::move(stop), x11_display_);
}

void GtkPlatform::deliver_invocation(const platform::Invocation& call,
                                     std::shared_ptr<platform::InvokeReply> reply) {
  // The page's call is refused rather than left open when there is no handler to answer it.
  if (!invoke_handler_) {
    reply->reject("no command handler");
    return;
  }
  invoke_handler_(call, std::move(reply));
}

// May come from any thread and long after the call. If the window has closed by then, the reply is
// dropped.
void GtkPlatform::settle_reply(const std::string& label, std::uint64_t id, bool ok,
                               std::string text) {
  with_window(label,
              [id, ok, text = std::move(text)](WebWindow& w) { w.channel().settle(id, ok, text); });
}

void GtkPlatform::set_permission_handler(platform::PermissionHandler handler) {
  on_ui(
      [this, handler = std::move(handler)]() mutable { permission_handler_ = std::move(handler); });
}

void GtkPlatform::set_page_notification_handler(platform::PageNotificationHandler handler) {
  on_ui([this, handler = std::move(handler)]() mutable {
    page_notification_handler_ = std::move(handler);
  });
}

void GtkPlatform::deliver_permission_request(const platform::PermissionRequest& request,
                                             std::shared_ptr<platform::PermissionAnswer> answer) {
  // Without a host to ask, the answer denies as it goes.
  if (permission_handler_) permission_handler_(request, std::move(answer));
}

void GtkPlatform::deliver_page_notification(const platform::PageNotification& notification) {
  if (page_notification_handler_) page_notification_handler_(notification);
}

void GtkPlatform::settle_permission(const std::string& label, std::uint64_t id, bool allow) {
  with_window(label, [id, allow](WebWindow& w) { w.permissions().settle(id, allow); });
}

void GtkPlatform::choose(const platform::ChoiceDialog& dialog,
                         std::function<void(platform::Choice)> done) {
  on_ui([this, dialog, done = std::move(done)]() mutable {
    // The parent is looked up when the dialog is about to open. One that has closed leaves the
    // dialog without a parent, but it is still shown and `done` still handed over.
    WebWindow* parent = find(dialog.parent);
    show_choice_dialog(parent ? parent->toplevel().window() : nullptr, dialog, std::move(done));
  });
}

// With no handler the event goes ahead, so a window can still be closed when no host listens.
platform::EventVerdict GtkPlatform::deliver_window_event(const platform::WindowEvent& event) {
  if (!window_event_handler_) return platform::EventVerdict::Proceed;
  return window_event_handler_(event);
}

void GtkPlatform::forget_window(const std::string& label) {
  // Taken out of the map but kept alive by the node until the end, so a `label` that lives in the
  // window stays readable. The Destroyed handler already finds the window gone. If it opens
  // another one, the map is not empty below and the process goes on.
  auto node = windows_.extract(label);
  deliver_window_event({label, platform::WindowEventKind::Destroyed});
  // Nothing keeps the process alive without a window.
  if (windows_.empty()) exit(0);
}

}  // namespace orvan::gtk

namespace orvan::gtk {
namespace {

// One dialog's answer, kept by the dialog's response handler.
struct DialogAnswer {
  std::promise<bool> promise;
  // Set when the host named no buttons and the dialog has just OK; it decides which response
  // counts as yes.
  bool single_button = false;
  // A promise takes one value and throws on a second, so both places that set it check this first.
  bool answered = false;
};

// Only the OK of a one-button dialog or the first of the host's buttons gives true. Escape and
// closing the window arrive as other responses and give false.
void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<DialogAnswer*>(data);
  if (!answer->answered) {
    answer->answered = true;
    answer->promise.set_value(answer->single_button ? response == GTK_RESPONSE_OK
                                                    : response == GTK_RESPONSE_ACCEPT);
  }
  // Comes last because destroying the dialog drops the handler and with it `answer`, which must
  // not be touched afterwards.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the handler is released, and owns the answer. A dialog destroyed without a response
// counts as declined, so the waiting thread is let go.
void free_dialog_answer(gpointer data, GClosure*) {
  std::unique_ptr<DialogAnswer> answer(static_cast<DialogAnswer*>(data));
  if (!answer->answered) answer->promise.set_value(false);
}

}  // namespace

// Shows a dialog on the UI thread and blocks the calling worker until it is answered. The answer's
// owner changes on the way: this function, then the posted task, then the dialog's response
// handler. The future stays here, so leaving early does not disturb a dialog that is still open.
bool GtkPlatform::ask(const platform::MessageDialog& d) {
  if (on_ui_thread()) return false;  // it would wait for itself
  auto answer = std::make_unique<DialogAnswer>();
  answer->single_button = d.buttons.empty();
  std::future<bool> answered = answer->promise.get_future();
  // std::function needs a copyable callable and a unique_ptr is not one, hence the shared box
  // around it. If the task is freed without running, the box destroys the promise and the future
  // reports that as an error.
  run_on_ui([d, box = std::make_shared<std::unique_ptr<DialogAnswer>>(std::move(answer))] {
    // The text goes in through "%s", so a percent sign in it, as in "50% done", is shown and not
    // read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GtkDialogFlags(0),
        d.kind == platform::DialogKind::warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
        d.buttons.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", d.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
    // The first button means yes and each further one no: of "Save", "Discard" and "Later", only
    // "Save" makes ask() return true.
    for (size_t i = 0; i < d.buttons.size(); ++i) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), d.buttons[i].c_str(),
                            i == 0 ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_REJECT);
    }
    // Enter chooses the first button, as it does in the one-button dialog; Escape declines.
    if (!d.buttons.empty())
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // From here the handler owns the answer, and GLib calls free_dialog_answer() when the handler
    // goes.
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response), box->release(),
                          free_dialog_answer, GConnectFlags(0));
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(dialog));
  });
  // Wakes every 200 ms to look at the flag: a task posted after the loop has ended would not run,
  // and a plain wait would then hold this thread for good.
  while (answered.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    if (loop_ended_) return false;
  }
  try {
    return answered.get();
  } catch (const std::future_error&) {
    return false;  // the dialog was never shown
  }
}

}  // namespace orvan::gtk
