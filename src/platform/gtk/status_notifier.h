// The tray icon: a StatusNotifierItem on the session bus with its menu over
// com.canonical.dbusmenu; where no StatusNotifierWatcher runs, an XEmbed status
// icon with the same behaviour.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace orvan::gtk {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_tooltip(const std::string& tooltip) = 0;
  virtual void set_title(const std::string& title) = 0;  // empty clears it
};

// The error text when neither form can be built.
std::unique_ptr<TrayIcon> create_tray_icon(const platform::TrayOptions& options,
                                           platform::TrayEventHandler on_event,
                                           platform::TrayMenuHandler on_menu, std::string& error);

}  // namespace orvan::gtk
