// The tray icon as a StatusNotifierItem: Activate is the left click; the panel shows the
// menu itself, read over com.canonical.dbusmenu.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "platform/gtk/tray_icon.h"
#include "platform/gtk/tray_images.h"

namespace orvan::gtk {

// Registers the item on `bus` and with every StatusNotifierWatcher that appears; shown() while
// the watcher has accepted it and reports a host.
Result<std::unique_ptr<TrayIcon>> create_status_notifier_item(
    GDBusConnection* bus, const platform::TrayOptions& options, const TrayPicture& picture,
    platform::TrayEventHandler on_event, platform::TrayMenuHandler on_menu, ShownChanged on_shown);

}  // namespace orvan::gtk
