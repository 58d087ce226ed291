#include "desktop/feature.h"

namespace orvan::desktop {
namespace {

using nlohmann::ordered_json;

// Native notifications, as the host object's `notification` member calls them. Permission
// stands while a notification service is there.
void add_notification_commands(host::CommandTable& commands, platform::Platform& platform) {
  commands.add("notification.is_permission_granted", [&platform](const host::Args&) {
    return ordered_json(platform.notifications_permitted());
  });
  auto permission = [&platform](const host::Args&) {
    return ordered_json(platform.notifications_permitted() ? "granted" : "denied");
  };
  commands.add("notification.request_permission", permission);
  commands.add("notification.permission_state", permission);
  commands.add("notification.notify", [&platform](const host::Args& args) {
    if (auto sent = platform.notify(args.text("title"), args.text("body")); !sent) {
      throw host::CommandError{sent.error()};
    }
    return ordered_json(nullptr);
  });
}

}  // namespace

host::Installed<Tray> install(host::Registries& registries, platform::Platform& platform,
                              const settings::Store& settings, const Log& log,
                              main_window::MainWindow& main) {
  auto tray = std::make_unique<Tray>(platform, settings, log, registries.menu, main);
  registries.menu.add("quit", [&platform] { platform.exit(0); });
  if (auto created = tray->create(); !created) return error(created.error());
  registries.commands.add("set_badge", [tray = tray.get()](const host::Args& args) {
    tray->set_badge(args.optional_integer("count"));
    return ordered_json(nullptr);
  });
  // Whether closing the main window can leave it in the tray; the settings page says so.
  registries.commands.add("tray_shown", [&platform](const host::Args&) {
    return ordered_json(platform.tray_shown(config::kTrayId));
  });
  add_notification_commands(registries.commands, platform);
  return tray;
}

}  // namespace orvan::desktop
