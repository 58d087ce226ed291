// The main window and the operations other parts of the shell use on it. Each looks the
// window up by label and does nothing when it is gone; none reports an error to its caller.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/feature.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::main_window {

class MainWindow : public host::Feature {
 public:
  MainWindow(platform::WebWindows& windows, const settings::Store& settings)
      : windows_(windows), settings_(settings) {}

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

 private:
  platform::WebWindows& windows_;
  const settings::Store& settings_;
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

// The address the start page falls back to when the configured service is out of reach.
inline constexpr std::string_view kLocalServerUrl = "http://127.0.0.1:48160/";

// Where a page in the main window may lead it. The shell's own pages lead anywhere (the start
// page hands the window to the service). From any other page, the service's origins stay in the
// window (the remote grant's patterns, the configured server address and the local fallback),
// other web addresses go to the default browser, and everything else is refused.
// Whether `address` is a web address of the service: the remote grant's patterns, the configured
// server address and the local fallback.
bool is_service_address(std::string_view address, std::string_view server_url);

platform::NavigationVerdict navigation_verdict(const platform::NavigationRequest& request,
                                               std::string_view server_url);

}  // namespace orvan::main_window
