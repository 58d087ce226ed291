// Labelled top-level windows, each holding one web view.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/network.h"
#include "platform/page_call.h"

namespace orvan::platform {

// What becomes of a navigation a page starts: it goes ahead in the window, is dropped, or the
// address goes to the desktop's default browser instead.
enum class NavigationVerdict { Allow, Refuse, OpenOutside };

// How a navigation began, as far as the engine tells.
enum class NavigationKind { LinkClicked, FormSubmitted, BackForward, Reload, Other };

struct NavigationRequest {
  // The address the window shows, or the one it is loading when the engine asks about a
  // server's redirect; empty before the first page.
  std::string from;
  std::string to;
  bool new_window = false;  // window.open and links that target another window
  // A server's answer (3xx) leads from `from` to `to`.
  bool redirect = false;
  NavigationKind kind = NavigationKind::Other;
  // Started by the user's click or key, not by a script on its own.
  bool user_gesture = false;
};

using NavigationPolicy = std::function<NavigationVerdict(const NavigationRequest&)>;

// A key pressed in a window that takes browser keys (WindowOptions::browser_keys), before its
// page sees it. A step of the wheel with a modifier held comes as the key "WheelUp" or
// "WheelDown".
struct PressedKey {
  std::string label;
  std::string address;  // what the window shows
  std::string key;      // the key's name as the keyboard's layout gives it: "plus", "F5", "f", …
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

// True when the key did something: then the page does not see it.
using KeyHandler = std::function<bool(const PressedKey&)>;

// What the find bar says, in the user's language.
struct FindBarTexts {
  std::string placeholder;
  std::string previous;
  std::string next;
  std::string close;
  std::string not_found;
};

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
  // Where the shell places its windows itself (X11): centred on the monitor under the pointer,
  // for the size the window has then, at every showing (instead of once, on the primary
  // monitor). Where the desktop places windows (Wayland) this changes nothing.
  bool centered_at_pointer = false;
  // For a page that fits its window to its content (set_size) as soon as it has loaded: where
  // the shell places its windows itself (X11), the first showing waits for that size, at most
  // this long, so that it is placed for it. Zero: shown at once.
  std::chrono::milliseconds first_showing_waits_for_size{0};
  bool decorated = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool skip_pager = false;
  bool sticky = false;  // shown on every workspace
  // Where the desktop lets a client put a surface over every window itself (Wayland's layer
  // shell), shown that way instead: centred on the output the compositor chooses, taking the
  // keyboard while shown. Elsewhere the window is what the options above make it.
  bool overlay = false;
  bool visible = true;  // shown and focused at creation
  // Windows naming the same non-empty group share one web process; a window without a group
  // gets one of its own. A process holding remote content must not serve a page that carries
  // more rights, so only windows of equal trust belong together.
  std::string process_group;
  // Page script run at document start in the top frame of every page the window
  // loads, after the host bridge object. Empty: none.
  std::string page_script;
  // Asked, after the local-scheme rule, about every navigation the window's pages start;
  // the application's own loads are not asked. None: every navigation is allowed.
  NavigationPolicy navigation_policy;
  // Windows the window's pages open (window.open, links that target a new window) and the
  // navigation policy lets through open as small windows beside it: in the same web process and
  // session (window.opener works), without the host object or the page script, titled with the
  // title and their origin, closed with it. Without: such a window never opens.
  bool popups = false;
  // The window's keys go to the key handler first (WebWindows::set_key_handler), and its pages
  // may be zoomed, searched and printed.
  bool browser_keys = false;
  // The host the first page reaches for first: its name is looked up, and the engine's network
  // side started, while the first page loads. Empty: nothing ahead of the page.
  std::string first_host;
};

// WebProcessTerminated: the process behind the window's page ended; the window stays and
// shows nothing until something is loaded again.
// PageCommitted: the window began showing a new page (its address in the event).
// LoadFailed: the window's page could not be loaded (the address and the failure in the
// event); the window keeps what it showed and the engine shows no error page of its own.
enum class WindowEventKind {
  CloseRequested,
  FocusLost,
  Destroyed,
  WebProcessTerminated,
  PageCommitted,
  LoadFailed
};

// Why a page could not be loaded.
enum class LoadFailure {
  Refused,       // nothing listens at the address, or the connection was reset
  HostNotFound,  // the name does not resolve
  TimedOut,      // no answer in time
  NoNetwork,     // the machine has no network connection
  Certificate,   // the server's certificate is not accepted (see CertificateProblem)
  Other
};

// Why a window's web process ended.
enum class ProcessEnd { Crashed, MemoryLimit, Terminated, Unknown };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
  // WebProcessTerminated: the page the window showed (or was loading) and why the process
  // ended. PageCommitted: the page's address. LoadFailed: the address that failed.
  std::string address;
  ProcessEnd reason = ProcessEnd::Unknown;
  // LoadFailed: why, the engine's own words for it, and the certificate where that was why.
  LoadFailure failure = LoadFailure::Other;
  std::string failure_text;
  std::optional<CertificateProblem> certificate;
};

// A bar above a window's page that is not the application's: the text names the origin the
// page comes from, so that the user sees where what they type goes; a lock when the connection
// is secure.
struct OriginBar {
  std::string text;
  bool secure = false;
};

// What bringing a window forward does with a minimised one.
enum class Minimised { Restore, Keep };

// What the host decides about an event; only meaningful for CloseRequested.
enum class EventVerdict { Proceed, PreventClose };

using WindowEventHandler = std::function<EventVerdict(const WindowEvent&)>;

class WebWindows {
 public:
  virtual ~WebWindows() = default;

  virtual Result<> create_window(const WindowOptions& options) = 0;
  // Operations on a missing window do nothing.
  virtual bool window_exists(std::string_view label) = 0;
  // Shows the window and gives it the keyboard focus, taken out of the minimised state or left
  // in it, as one step on the UI thread.
  virtual void bring_forward(std::string_view label, Minimised minimised) = 0;
  // A launcher's permission to bring a window forward, used by the next bring_forward (and by
  // none after an empty one): without it a desktop that prevents focus stealing may only flash
  // the window.
  virtual void set_activation_token(std::string token) = 0;
  virtual void hide(std::string_view label) = 0;
  // Into the desktop's taskbar or overview, where the user can bring it back.
  virtual void minimise(std::string_view label) = 0;
  // None when the window does not exist.
  virtual std::optional<bool> is_visible(std::string_view label) = 0;
  virtual std::optional<bool> is_focused(std::string_view label) = 0;
  // The inner size in logical pixels, also for a window the user may not resize.
  virtual void set_size(std::string_view label, int width, int height) = 0;
  // Lets the user move the window with the pointer, as a press on a title bar does; meant for
  // a press of the first button that is still held.
  virtual void start_drag(std::string_view label) = 0;
  // Loads `url` as the application's own load: unlike a page's navigation it may lead from
  // any page into the local scheme, and no navigation policy is asked.
  virtual void load(std::string_view label, std::string url) = 0;
  // Fire and forget: the result is not awaited, errors are ignored.
  virtual void eval_script(std::string_view label, std::string script) = 0;
  // Evaluates `script` and calls `done` once, on the UI thread, with its outcome: a script
  // that throws, a page whose web process is gone, a window that is missing or closes first
  // fail with the reason.
  virtual void eval_script_with_result(std::string_view label, std::string script,
                                       std::function<void(Result<>)> done) = 0;
  // Delivers a host event to the listeners of one window's page.
  virtual void emit_event(std::string_view label, std::string_view event,
                          std::string payload_json) = 0;
  // Replaces the window's page script (WindowOptions::page_script) for the pages it loads from
  // now on.
  virtual void set_page_script(std::string_view label, std::string script) = 0;
  virtual void set_title(std::string_view label, std::string title) = 0;
  // Shows the bar above the page; none hides it.
  virtual void show_origin_bar(std::string_view label, std::optional<OriginBar> bar) = 0;
  // The window's application badge; none clears it. Desktops without one ignore it.
  virtual void set_badge_count(std::string_view label, std::optional<std::int64_t> count) = 0;

  // Both handlers are called on the UI thread.
  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // What a browser does with a page. The handler is called on the UI thread, for windows that
  // take browser keys; none: every key goes to the page.
  virtual void set_key_handler(KeyHandler handler) = 0;
  // 1.0 is the page's own size.
  virtual void set_zoom(std::string_view label, double level) = 0;
  // Shows the find bar (made at its first showing) with the keyboard in its box.
  virtual void open_find_bar(std::string_view label, const FindBarTexts& texts) = 0;
  // The desktop's print dialog for the page.
  virtual void print_page(std::string_view label) = 0;
  virtual void reload_page(std::string_view label) = 0;
  // The address `step` entries back (negative) or forward in the window's history; none when
  // there is no such entry.
  virtual std::optional<std::string> history_address(std::string_view label, int step) = 0;
  virtual void go_through_history(std::string_view label, int step) = 0;
};

}  // namespace orvan::platform
