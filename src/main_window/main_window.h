// The main window and the operations other parts of the shell use on it. Each looks the
// window up by label and does nothing when it is gone; none reports an error to its caller.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "core/log.h"
#include "host/feature.h"
#include "main_window/navigation.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::main_window {

// Whether a page of the service's origins shows without the service's grant (a loopback page
// that another user's server sent).
using Withheld = std::function<bool(std::string_view address)>;

class MainWindow : public host::Feature {
 public:
  MainWindow(platform::WebWindows& windows, const settings::Store& settings,
             LoginOrigins login = {}, Withheld withheld = {})
      : windows_(windows),
        settings_(settings),
        login_(std::move(login)),
        withheld_(std::move(withheld)) {}

  // Once, at start, on the start page with `page_script` in every page, at a size that fits
  // the monitors connected now (see first_size).
  Result<> create(std::string page_script, std::span<const platform::Monitor> monitors);
  // Brings the window forward out of the minimised state (also what a second start does).
  void show();
  // Hides a window that is in front; brings any other back.
  void toggle();
  // Loads `path` resolved against the server address, then shows and focuses.
  void navigate(std::string_view path);
  void reload();
  // The settings' server address is now `server_url`: the page script follows it.
  void server_changed(std::string_view server_url);
  // The window began showing `address`: a page that is not the service's, or is withheld the
  // service's grant, gets its origin shown; the service's pages lose it again.
  void page_committed(std::string_view address, const Log& log);

 private:
  platform::WebWindows& windows_;
  const settings::Store& settings_;
  const LoginOrigins login_;
  const Withheld withheld_;
  std::string page_script_;
  // The server address the page script was last made for.
  std::string bridged_server_;
  // The origin shown above the page; empty while the service's or the shell's own page shows.
  std::string foreign_host_;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

inline constexpr WindowSize kDefaultSize{1200, 820};
inline constexpr WindowSize kMinimumSize{900, 600};

// The size the window opens at before any is saved: the default, less where the primary
// monitor's work area (the first monitor's when none is marked) is smaller than that with room
// for the frame, but never below the minimum size. Logical pixels.
WindowSize first_size(std::span<const platform::Monitor> monitors);

// Where navigate(path) goes for a given server address.
std::string navigation_target(std::string_view server_url, std::string_view path);

}  // namespace orvan::main_window
