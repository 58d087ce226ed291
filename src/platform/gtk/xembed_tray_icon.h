// The tray icon in the XEmbed system tray, for panels that do not host StatusNotifierItems.
#pragma once

#include <memory>

#include "platform/gtk/tray_icon.h"

namespace orvan::gtk {

std::unique_ptr<TrayIcon> create_xembed_tray_icon(const platform::TrayOptions& options,
                                                  platform::TrayEventHandler on_event,
                                                  platform::TrayMenuHandler on_menu);

}  // namespace orvan::gtk
