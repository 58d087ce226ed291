// The tray icon in the XEmbed system tray, for panels that do not host StatusNotifierItems.
#pragma once

#include <memory>

#include "platform/gtk/tray_icon.h"
#include "platform/gtk/tray_images.h"

namespace orvan::gtk {

class XEmbedTrayIcon : public TrayIcon {
 public:
  // Hidden, the icon leaves the tray (and shown() turns false).
  virtual void set_visible(bool visible) = 0;
};

// shown() while an XEmbed tray has embedded the icon. X11 only.
std::unique_ptr<XEmbedTrayIcon> create_xembed_tray_icon(const platform::TrayOptions& options,
                                                        const TrayPicture& picture,
                                                        platform::TrayEventHandler on_event,
                                                        platform::TrayMenuHandler on_menu,
                                                        ShownChanged on_shown, bool visible);

}  // namespace orvan::gtk
