#include "platform/gtk/tray_icon.h"

#include "platform/gtk/session_bus.h"
#include "platform/gtk/status_notifier_item.h"
#include "platform/gtk/xembed_tray_icon.h"

namespace orvan::gtk {

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const platform::TrayOptions& options,
                                                   platform::TrayEventHandler on_event,
                                                   platform::TrayMenuHandler on_menu) {
  if (options.icon_rgba.size() !=
      static_cast<std::size_t>(options.icon_size * options.icon_size * 4)) {
    return error("tray icon image");
  }
  auto bus = session_bus();
  if (bus && name_has_owner(bus.get(), "org.kde.StatusNotifierWatcher")) {
    auto item = create_status_notifier_item(bus.get(), options, on_event, on_menu);
    if (item) return item;
  }
  return create_xembed_tray_icon(options, std::move(on_event), std::move(on_menu));
}

}  // namespace orvan::gtk
