/*
 * Connects the tray and native notifications to the command and menu registries. install() builds
 * the tray, registers the commands and hands the tray to the caller. The registered callbacks keep
 * references to the platform, the main window and the notices, and a plain pointer to the tray, so
 * these must live as long as the callbacks can be called.
 */
#include "desktop/feature.h"

#include "desktop/notification_target.h"

namespace orvan::desktop {
namespace {

using nlohmann::ordered_json;

// Native notifications, as the host object's `notification` member calls them. Permission
// stands while a notification service is there. A click brings the main window forward, on
// what the notification is about.
void add_notification_commands(host::Registries& registries, platform::Platform& platform,
                               main_window::MainWindow& main) {
  auto& commands = registries.commands;
  commands.add("notification.is_permission_granted", [&platform](const host::Args&) {
    return ordered_json(platform.notifications_permitted());
  });
  // One callable serves both names below. It answers with a word where the command above answers
  // with a boolean, and requesting permission prompts nobody: it reports the current state.
  auto permission = [&platform](const host::Args&) {
    return ordered_json(platform.notifications_permitted() ? "granted" : "denied");
  };
  commands.add("notification.request_permission", permission);
  commands.add("notification.permission_state", permission);
  commands.add_async("notification.notify",
                     [&notices = registries.notices, &main](
                         host::Args args, std::shared_ptr<platform::InvokeReply> reply) {
                       platform::Notice notice;
                       std::string path;
                       // A bad argument rejects the reply and returns before anything is shown.
                       // Both optional texts fall back to "", leaving click_path() to decide what
                       // page, if any, they lead to.
                       try {
                         notice.title = args.text("title");
                         notice.body = args.text("body");
                         path = click_path(args.optional_text("session").value_or(""),
                                           args.optional_text("project").value_or(""));
                       } catch (const host::ArgumentError& failure) {
                         reply->reject(failure.what());
                         return;
                       }
                       notice.clickable = true;
                       notices.show(
                           std::move(notice),
                           [&main, path](const std::string& action) {
                             // "default" is the action name desktop notifications use for a click
                             // on the notice itself; other actions are ignored. The path was
                             // captured by value because the click can come long after this
                             // command has returned. An empty path brings the window forward on
                             // the page it already shows.
                             if (action != "default") return;
                             main.show();
                             if (!path.empty()) main.navigate(path);
                           },
                           [reply](std::uint32_t id) {
                             // The page's reply is settled here rather than after show() returns,
                             // because the id tells whether the notice appeared: 0 means it did
                             // not. "null" is the JSON text of a result without a value.
                             if (id == 0) {
                               reply->reject("bildirim gösterilemedi");
                             } else {
                               reply->resolve("null");
                             }
                           });
                     });
}

}  // namespace

host::Installed<Tray> install(host::Registries& registries, platform::Platform& platform,
                              const settings::Store& settings, const Log& log,
                              main_window::MainWindow& main) {
  auto tray = std::make_unique<Tray>(platform, settings, log, registries.menu, main);
  registries.menu.add("quit", [&platform] { platform.exit(0); });
  // On failure the tray is destroyed with this scope. The command that holds a plain pointer to it
  // is registered further down, so no callback is left pointing at a dead tray.
  if (auto created = tray->create(); !created) return error(created.error());
  // The plain pointer stays valid when ownership moves to the caller, since the tray object itself
  // does not move. The caller must keep the returned tray for as long as set_badge can be called.
  registries.commands.add("set_badge", [tray = tray.get()](const host::Args& args) {
    tray->set_badge(args.optional_integer("count"));
    return ordered_json(nullptr);
  });
  // Whether closing the main window can leave it in the tray; the settings page says so.
  registries.commands.add("tray_shown", [&platform](const host::Args&) {
    return ordered_json(platform.tray_shown(config::kTrayId));
  });
  add_notification_commands(registries, platform, main);
  return tray;
}

}  // namespace orvan::desktop
