// The one seam between Orvan's host logic and the desktop it runs on. Host logic
// (app/, commands/, …) talks to windows, web views and the loop only through this
// interface; a backend (platform/gtk/ on Linux) implements it and knows nothing of
// Orvan's rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

struct WindowOptions {
  std::string label;
  std::string url;  // first address: an embedded page (local scheme) or a remote address
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool resizable = true;
  bool centered = true;
  bool decorated = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  // Page script run at document start in the top frame of every page the window
  // loads, after the host bridge object. Empty: none.
  std::string page_script;
};

enum class WindowEventKind { CloseRequested, FocusLost, Destroyed };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

// What the host decides about an event; only meaningful for CloseRequested.
enum class EventVerdict { Proceed, PreventClose };

// A page's call of a host command, as the backend received it.
struct Invocation {
  std::string label;     // window of the calling web view
  std::string page_url;  // its top-level document's address, as the host knows it
  std::string command;
  std::string args_json;  // JSON text of the named-arguments object
};

// Completes one page call; exactly one of the two is called, at most once.
class InvokeReply {
 public:
  virtual ~InvokeReply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string message) = 0;
};

using InvokeHandler = std::function<void(const Invocation&, std::shared_ptr<InvokeReply>)>;

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string label;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  std::span<const unsigned char> icon_rgba;  // square, 32-bit RGBA rows
  int icon_size = 16;
};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayEvent {
  TrayEventKind kind;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

using TrayEventHandler = std::function<void(const TrayEvent&)>;
using TrayMenuHandler = std::function<void(const std::string& item_id)>;
using WindowEventHandler = std::function<EventVerdict(const WindowEvent&)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Loop and threads. Window operations below may be called from any thread;
  // the backend carries them out on the UI thread.
  virtual void run_on_ui(std::function<void()> task) = 0;
  // From worker threads only: never from the UI thread itself.
  virtual void run_on_ui_and_wait(std::function<void()> task) = 0;
  virtual bool on_ui_thread() const = 0;
  // Ends the loop; the process exits with this code.
  virtual void exit(int code) = 0;

  // Known folders: per-user settings (roaming) and data (local).
  virtual std::optional<std::filesystem::path> roaming_data_dir() const = 0;
  virtual std::optional<std::filesystem::path> local_data_dir() const = 0;

  // Windows, found by label. Operations on a missing window do nothing.
  virtual std::optional<std::string> create_window(const WindowOptions& options) = 0;  // error
  virtual bool window_exists(std::string_view label) = 0;
  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual std::optional<bool> is_visible(std::string_view label) = 0;
  virtual std::optional<bool> is_focused(std::string_view label) = 0;
  // Fire and forget: the result is not awaited, errors are ignored.
  virtual void eval_script(std::string_view label, std::string script) = 0;
  // Delivers a host event to the listeners of one window's page.
  virtual void emit_event(std::string_view label, std::string_view event,
                          std::string payload_json) = 0;

  // The window's application badge; none clears it. Desktops without one ignore it.
  virtual void set_badge_count(std::string_view label, std::optional<std::int64_t> count) = 0;

  // Notification-area icon with a context menu. Handlers run on the UI thread.
  virtual std::optional<std::string> create_tray(const TrayOptions& options,
                                                 TrayEventHandler on_event,
                                                 TrayMenuHandler on_menu) = 0;
  virtual bool tray_exists(std::string_view id) = 0;
  virtual void set_tray_tooltip(std::string_view id, std::string tooltip) = 0;
  // None clears the title.
  virtual void set_tray_title(std::string_view id, std::optional<std::string> title) = 0;

  // Native notifications. Permission is granted while a notification service is there.
  virtual bool notifications_permitted() = 0;
  virtual std::optional<std::string> notify(const std::string& title, const std::string& body) = 0;

  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // Runs the loop until exit() or until the last window is gone; the exit code.
  virtual int run_loop() = 0;
};

// The running instance's end of the single-instance hand-over.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Called on the UI thread with each later copy's hand-over text.
  virtual void set_message_handler(std::function<void(std::string text)> handler) = 0;
};

// What a backend offers before any window exists.
class Backend {
 public:
  virtual ~Backend() = default;
  // Claims the single-instance guard for `identifier`. When another instance holds
  // it and takes `message`, answers nullptr: this copy should end.
  virtual std::unique_ptr<InstanceGuard> claim_single_instance(std::string_view identifier,
                                                               const std::string& message) = 0;
  // Brings up the desktop services (display, web engine); the error text otherwise.
  virtual std::unique_ptr<Platform> start(std::string& error) = 0;
};

}  // namespace orvan::platform
