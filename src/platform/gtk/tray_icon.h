// The tray icon: a StatusNotifierItem on the session bus with its menu over
// com.canonical.dbusmenu; where no StatusNotifierWatcher runs, an XEmbed status
// icon with the same behaviour.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/tray.h"

namespace orvan::gtk {

// The data key under which each menu item keeps the id its activation reports.
inline constexpr const char* kMenuItemIdKey = "menu-item-id";

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_tooltip(const std::string& tooltip) = 0;
  virtual void set_title(const std::string& title) = 0;  // empty clears it
};

// The StatusNotifierItem when a watcher is on the session bus, else the XEmbed icon.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(const platform::TrayOptions& options,
                                                   platform::TrayEventHandler on_event,
                                                   platform::TrayMenuHandler on_menu);

}  // namespace orvan::gtk
