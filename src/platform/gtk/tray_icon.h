// The tray icon: a StatusNotifierItem on the session bus with its menu over
// com.canonical.dbusmenu and, on X11 while no StatusNotifierItem host shows it, an XEmbed
// status icon with the same behaviour.
#pragma once

#include <functional>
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
  // Whether a panel shows the icon now.
  virtual bool shown() const = 0;
};

// Told on the UI thread whenever shown() may have changed.
using ShownChanged = std::function<void()>;

// Both forms, following the panels that come and go: the StatusNotifierItem whenever there is
// a session bus, the XEmbed icon on X11 only while no StatusNotifierItem host shows the item
// (a panel that hosts both would show it twice). A change of shown() reaches `on_event` as
// TrayEventKind::PanelChanged. `x11`: the display is an X11 one.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(const platform::TrayOptions& options, bool x11,
                                                   platform::TrayEventHandler on_event,
                                                   platform::TrayMenuHandler on_menu);

}  // namespace orvan::gtk
