// The browser behaviours of the main window: its keys (browsing/keys.h) carried out on the
// page, the zoom kept per service origin in the zoom file, the history keys held to the
// service's own pages, and what a page may ask on its own: the print dialog (print_gate.h) and
// the full screen (fullscreen_gate.h), both for the service's pages only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browsing/fullscreen_gate.h"
#include "browsing/keys.h"
#include "browsing/print_gate.h"
#include "browsing/zoom_file.h"
#include "core/log.h"
#include "host/feature.h"
#include "host/service_page.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::browsing {

using host::ServicePage;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// How long the notice over a page that entered the full screen stays.
inline constexpr std::chrono::seconds kFullscreenNoticeFor{4};

// What the find bar says.
platform::FindBarTexts find_bar_texts();

// Whether the history keys may take the main window onto `address`: only the service's own
// pages, never the shell's start page or another site.
bool may_step_to(std::string_view address, std::string_view server_url);

class Browsing : public host::Feature {
 public:
  // Reads `zoom_file` (none: nothing is read or written). A file that cannot be read is logged
  // and left as it is until the zoom changes.
  Browsing(platform::Platform& platform, const settings::Store& settings,
           std::optional<std::filesystem::path> zoom_file, ServicePage service_page, const Log& log,
           Clock now = &std::chrono::steady_clock::now);
  ~Browsing();

  // True when the key was the window's; false leaves it to the page.
  bool key_pressed(const platform::PressedKey& press);
  // Gives the page its origin's zoom.
  void page_committed(const std::string& label, const std::string& address);
  // A page's own print(): true opens the dialog.
  bool page_asks_to_print(const platform::PageAsk& ask);
  void print_dialog_closed(const std::string& label, bool by_page, platform::PrintEnd end);
  // A page's ask for the full screen: the notice to show, none refuses.
  std::optional<platform::FullscreenNotice> page_asks_for_fullscreen(
      const platform::FullscreenAsk& ask);
  void fullscreen_left(const std::string& label);

  const ZoomLevels& zoom_levels() const { return zoom_; }

 private:
  bool zoom(const platform::PressedKey& press, Action action);
  void step_through_history(const std::string& label, int step);
  void save_zoom();

  platform::Platform& platform_;
  const settings::Store& settings_;
  std::optional<std::filesystem::path> zoom_file_;
  ServicePage service_page_;
  const Log& log_;
  ZoomLevels zoom_;
  PrintGate print_gate_;
  FullscreenGate fullscreen_gate_;
  // A refused print() is logged once until a dialog opens again: a page may ask in a loop.
  bool print_refusal_logged_ = false;
};

}  // namespace orvan::browsing
