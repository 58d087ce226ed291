// The browser behaviours of the main window: its keys (browsing/keys.h) carried out on the
// page, the zoom kept per service origin in the zoom file, and the history keys held to the
// service's own pages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "browsing/keys.h"
#include "browsing/zoom_file.h"
#include "core/log.h"
#include "host/feature.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::browsing {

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
           std::optional<std::filesystem::path> zoom_file, const Log& log);
  ~Browsing();

  // True when the key was the window's; false leaves it to the page.
  bool key_pressed(const platform::PressedKey& press);
  // Gives the page its origin's zoom.
  void page_committed(const std::string& label, const std::string& address);

  const ZoomLevels& zoom_levels() const { return zoom_; }

 private:
  bool zoom(const platform::PressedKey& press, Action action);
  void step_through_history(const std::string& label, int step);
  void save_zoom();

  platform::Platform& platform_;
  const settings::Store& settings_;
  std::optional<std::filesystem::path> zoom_file_;
  const Log& log_;
  ZoomLevels zoom_;
};

}  // namespace orvan::browsing
