#include "platform/gtk/tray_icon.h"

#include "platform/gtk/session_bus.h"
#include "platform/gtk/status_notifier_item.h"
#include "platform/gtk/xembed_tray_icon.h"

namespace orvan::gtk {
namespace {

// The item and the XEmbed icon side by side, one of them in a panel at a time.
class PanelTray final : public TrayIcon {
 public:
  explicit PanelTray(platform::TrayEventHandler on_event) : on_event_(std::move(on_event)) {}

  Result<> start(const platform::TrayOptions& options, bool x11,
                 const platform::TrayMenuHandler& on_menu) {
    const auto on_shown = [this] { follow(); };
    const TrayPicture picture = tray_picture(options);
    auto bus = session_bus();
    if (bus) {
      auto item =
          create_status_notifier_item(bus.get(), options, picture, on_event_, on_menu, on_shown);
      if (item) item_ = std::move(item).value();
    }
    if (x11) {
      // Beside an item the XEmbed icon waits for the item's word (the watch's first report says
      // whether a watcher is there) instead of appearing for a moment beside it.
      xembed_ = create_xembed_tray_icon(options, picture, on_event_, on_menu, on_shown, !item_);
    }
    if (!item_ && !xembed_) return error("no tray on this desktop");
    return {};
  }

  void set_tooltip(const std::string& tooltip) override {
    if (item_) item_->set_tooltip(tooltip);
    if (xembed_) xembed_->set_tooltip(tooltip);
  }

  void set_title(const std::string& title) override {
    if (item_) item_->set_title(title);
    if (xembed_) xembed_->set_title(title);
  }

  bool shown() const override { return (item_ && item_->shown()) || (xembed_ && xembed_->shown()); }

 private:
  void follow() {
    // Visibility is settled before shown() is read. When the item takes over from a shown XEmbed
    // icon, shown() is true before and after, so no event is sent.
    if (xembed_) xembed_->set_visible(!(item_ && item_->shown()));
    const bool now = shown();
    if (now == was_shown_) return;
    // Updated before the handler runs, so a nested call to follow() compares with the current
    // state.
    was_shown_ = now;
    if (on_event_) on_event_(platform::TrayEvent{platform::TrayEventKind::PanelChanged});
  }

  platform::TrayEventHandler on_event_;
  std::unique_ptr<TrayIcon> item_;
  std::unique_ptr<XEmbedTrayIcon> xembed_;
  bool was_shown_ = false;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const platform::TrayOptions& options, bool x11,
                                                   platform::TrayEventHandler on_event,
                                                   platform::TrayMenuHandler on_menu) {
  // A 32-pixel icon needs 32 * 32 * 4 = 4096 bytes. decode_images takes these pixels over without
  // measuring them again.
  if (options.icon_rgba.size() !=
      static_cast<std::size_t>(options.icon_size * options.icon_size * 4)) {
    return error("tray icon image");
  }
  auto tray = std::make_unique<PanelTray>(std::move(on_event));
  if (auto started = tray->start(options, x11, on_menu); !started) {
    return error(started.error());
  }
  return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace orvan::gtk
