// The Linux backend of the platform interface: GTK 3 windows holding
// WebKitGTK 4.1 web views.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace orvan::gtk {

class WebWindow;
class TrayIcon;
class Notifier;
class X11Shortcuts;
class PortalShortcuts;
class DownloadWatch;
class ColorScheme;
class NetworkWatch;
class WebSession;

class GtkPlatform final : public platform::Platform {
 public:
  // Call after gtk_init has succeeded.
  // `gpu_rendering`: whether a GPU can draw pages here (gpu_rendering_available()).
  GtkPlatform(platform::StartOptions options, bool gpu_rendering);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  void run_on_ui(std::function<void()> task) override;
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void run_on_ui_and_wait(std::function<void()> task) override;
  bool on_ui_thread() const;
  // Whether the display is an X11 one (else Wayland): window positions, the XEmbed tray and the
  // X-only capture tools depend on it.
  bool x11_display() const { return x11_display_; }
  void exit(int code) override;
  int run_loop() override;

  std::optional<std::filesystem::path> roaming_data_dir() const override;
  std::optional<std::filesystem::path> local_data_dir() const override;

  std::vector<platform::WebDataMove> web_data_moves() override;
  void clear_web_data(std::function<void(Result<>)> done) override;
  void forget_cached_pages() override;

  Result<> create_window(const platform::WindowOptions& options) override;
  bool window_exists(std::string_view label) override;
  void bring_forward(std::string_view label, platform::Minimised minimised) override;
  void set_activation_token(std::string token) override;
  void hide(std::string_view label) override;
  void minimise(std::string_view label) override;
  std::optional<bool> is_visible(std::string_view label) override;
  std::optional<bool> is_focused(std::string_view label) override;
  void set_size(std::string_view label, int width, int height) override;
  void start_drag(std::string_view label) override;
  void load(std::string_view label, std::string url) override;
  void eval_script(std::string_view label, std::string script) override;
  void eval_script_with_result(std::string_view label, std::string script,
                               std::function<void(Result<>)> done) override;
  void emit_event(std::string_view label, std::string_view event,
                  std::string payload_json) override;
  void set_page_script(std::string_view label, std::string script) override;
  void set_title(std::string_view label, std::string title) override;
  void show_origin_bar(std::string_view label, std::optional<platform::OriginBar> bar) override;
  void set_badge_count(std::string_view label, std::optional<std::int64_t> count) override;
  void set_invoke_handler(platform::InvokeHandler handler) override;
  void set_window_event_handler(platform::WindowEventHandler handler) override;
  void set_key_handler(platform::KeyHandler handler) override;
  void set_zoom(std::string_view label, double level) override;
  void open_find_bar(std::string_view label, const platform::FindBarTexts& texts) override;
  void print_page(std::string_view label) override;
  void set_print_events(platform::PrintEvents events) override;
  void set_fullscreen_events(platform::FullscreenEvents events) override;
  void reload_page(std::string_view label) override;
  std::optional<std::string> history_address(std::string_view label, int step) override;
  void go_through_history(std::string_view label, int step) override;

  Result<> create_tray(const platform::TrayOptions& options, platform::TrayEventHandler on_event,
                       platform::TrayMenuHandler on_menu) override;
  bool tray_exists(std::string_view id) override;
  bool tray_shown(std::string_view id) override;
  void set_tray_tooltip(std::string_view id, std::string tooltip) override;
  void set_tray_title(std::string_view id, std::optional<std::string> title) override;

  bool notifications_permitted() override;
  Result<> notify(const std::string& title, const std::string& body) override;
  void show_notice(platform::Notice notice, platform::NoticeShown shown) override;
  void close_notice(std::uint32_t id) override;
  void set_notice_action_handler(platform::NoticeActionHandler handler) override;

  Result<> shortcuts_supported() override;
  void set_shortcut_handler(platform::ShortcutHandler handler) override;
  void unregister_all_shortcuts() override;
  Result<> register_shortcut(const platform::KeyCombination& combination) override;
  void set_keyboard_change_handler(platform::KeyboardChangeHandler handler) override;
  void set_desktop_shortcut_events(platform::DesktopShortcutEvents events) override;
  void bind_desktop_shortcuts(std::vector<platform::ShortcutOffer> offers,
                              std::function<void(Result<platform::BoundShortcuts>)> done) override;
  Result<> custom_keybindings_supported() override;
  Result<std::vector<std::string>> custom_keybinding_paths() override;
  Result<platform::CustomKeybinding> custom_keybinding(const std::string& path) override;
  Result<> change_custom_keybindings(const platform::KeybindingChange& change) override;
  Result<> write_clipboard_text(std::string text) override;
  platform::ScreenCaptureResult capture_screen_area(const std::filesystem::path& scratch_dir,
                                                    std::size_t max_bytes,
                                                    std::stop_token stop) override;

  Result<bool> autostart_enabled() override;
  Result<> enable_autostart() override;
  Result<> disable_autostart() override;
  std::optional<platform::WindowPlacement> placement(std::string_view label) override;
  std::vector<platform::Monitor> monitors() override;
  void set_decorated(std::string_view label, bool decorated) override;
  void move(std::string_view label, int x, int y) override;
  void resize(std::string_view label, int width, int height) override;
  void set_maximized(std::string_view label, bool maximized) override;
  void set_fullscreen(std::string_view label, bool fullscreen) override;
  void set_placement_handler(platform::PlacementHandler handler) override;
  bool ask(const platform::MessageDialog& dialog) override;
  void set_download_events(platform::DownloadEvents events) override;
  void cancel_download(std::uint64_t id) override;
  std::optional<std::filesystem::path> downloads_dir() override;
  std::optional<platform::DiskSpace> disk_space(const std::filesystem::path& folder) override;
  void show_in_folder(const std::filesystem::path& file) override;
  void choose(const platform::ChoiceDialog& dialog,
              std::function<void(platform::Choice)> done) override;
  void set_permission_handler(platform::PermissionHandler handler) override;
  void set_page_notification_handler(platform::PageNotificationHandler handler) override;
  void set_context_menu_handlers(platform::ContextMenuHandlers handlers) override;
  void set_page_file_handlers(platform::PageFileHandlers handlers) override;
  void set_spelling_languages(std::vector<std::string> languages,
                              platform::SpellingOpened opened) override;
  void set_network_back_handler(platform::NetworkBackHandler handler) override;
  void check_certificate(
      std::string address,
      std::function<void(std::optional<platform::CertificateProblem>)> done) override;

  // Called by the windows, on the UI thread.
  const platform::LocalScheme& local_scheme() const { return options_.local_scheme; }
  // The one session every window's view belongs to.
  WebKitWebContext* web_context() const;
  // Whether a GPU draws the pages here, rather than GL on the CPU; looked at once.
  bool gpu_rendering() const { return gpu_rendering_; }
  const platform::ContextMenuHandlers& context_menu_handlers() const { return menu_handlers_; }
  const platform::PageFileHandlers& page_file_handlers() const { return page_file_handlers_; }
  const platform::PrintEvents& print_events() const { return print_events_; }
  const platform::FullscreenEvents& fullscreen_events() const { return fullscreen_events_; }
  void deliver_invocation(const platform::Invocation& call,
                          std::shared_ptr<platform::InvokeReply> reply);
  platform::EventVerdict deliver_window_event(const platform::WindowEvent& event);
  void deliver_placement(const std::string& label, const platform::WindowPlacement& placement);
  // Whether the key was taken from the page.
  bool deliver_key(const platform::PressedKey& press);
  void forget_window(const std::string& label);
  // Page calls: each waiting call's number, and its answer, carried to the UI thread from
  // wherever the command ended.
  std::uint64_t next_reply_id() { return ++last_reply_id_; }
  void settle_reply(const std::string& label, std::uint64_t id, bool ok, std::string text);
  // Permission requests and page notifications, to the host; each request's answer back.
  void deliver_permission_request(const platform::PermissionRequest& request,
                                  std::shared_ptr<platform::PermissionAnswer> answer);
  void deliver_page_notification(const platform::PageNotification& notification);
  void settle_permission(const std::string& label, std::uint64_t id, bool allow);
  // A text field of a page took the focus: the spelling dictionaries are opened, the first time.
  void text_field_focused();

 private:
  void open_dictionaries();
  // Runs `task` on the UI thread: directly there, queued from anywhere else.
  void on_ui(std::function<void()> task);
  // Runs `query` on the UI thread and hands back its answer.
  template <typename F>
  auto ask_ui(F query) -> decltype(query());
  // The window operations' two shapes: act on the labelled window if it exists, or answer a
  // question about it (none when it does not exist).
  void with_window(std::string_view label, std::function<void(WebWindow&)> action);
  template <typename F>
  auto ask_window(std::string_view label, F query)
      -> std::optional<decltype(query(std::declval<WebWindow&>()))>;
  void with_tray(std::string_view id, std::function<void(TrayIcon&)> action);
  WebWindow* find(std::string_view label);

  platform::StartOptions options_;
  std::thread::id ui_thread_;
  // Read once on the UI thread: the capture's workers ask it too.
  const bool x11_display_;
  const bool gpu_rendering_;
  // Before every view and after them: the views live in its context.
  std::unique_ptr<WebSession> session_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::string tray_id_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<X11Shortcuts> shortcuts_;
  // Made when first asked (Wayland sessions).
  std::unique_ptr<PortalShortcuts> portal_shortcuts_;
  platform::DesktopShortcutEvents desktop_shortcut_events_;
  std::unique_ptr<DownloadWatch> downloads_;
  std::unique_ptr<ColorScheme> color_scheme_;
  std::unique_ptr<gtk::NetworkWatch> network_watch_;
  platform::InvokeHandler invoke_handler_;
  platform::WindowEventHandler window_event_handler_;
  platform::PlacementHandler placement_handler_;
  platform::PermissionHandler permission_handler_;
  platform::PageNotificationHandler page_notification_handler_;
  platform::ContextMenuHandlers menu_handlers_;
  platform::PageFileHandlers page_file_handlers_;
  platform::KeyHandler key_handler_;
  platform::PrintEvents print_events_;
  platform::FullscreenEvents fullscreen_events_;
  // The spelling languages asked for, until their dictionaries are opened (UI thread).
  struct WantedSpelling {
    std::vector<std::string> languages;
    platform::SpellingOpened opened;
  };
  std::optional<WantedSpelling> spelling_wanted_;
  bool text_field_used_ = false;
  std::uint64_t last_reply_id_ = 0;  // UI thread
  std::string activation_token_;     // UI thread
  int exit_code_ = 0;
  bool quit_requested_ = false;
  bool loop_running_ = false;
  // SIGTERM and SIGINT end the loop as the tray's quit does, so that everything is written and
  // the engine's processes end cleanly.
  std::array<guint, 2> quit_signals_{};
  // Set when the loop has ended: a worker waiting for a dialog stops waiting.
  std::atomic<bool> loop_ended_{false};
};

}  // namespace orvan::gtk
