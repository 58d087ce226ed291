/*
 * Registers the commands that pages call by name, as small lambdas over the App. They read what
 * they need through Args, act through the app's state, platform or window helpers, and return
 * JSON, null where there is nothing to report. Failures leave as exceptions: ArgumentError for a
 * bad argument, CommandError with the text of a failed operation. App is captured by reference and
 * must outlive the registered commands.
 */
#include "commands/builtin_commands.h"

#include "app/app.h"
#include "app/config.h"
#include "app/log.h"
#include "app/main_window.h"
#include "commands/dispatcher.h"
#include "commands/settings.h"
#include "commands/settings_window.h"
#include "desktop/tray.h"

namespace orvan::commands {
namespace {

using nlohmann::ordered_json;

// Writes the file first and replaces the in-memory record only after that worked,
// so a failed save leaves memory and file as they were.
ordered_json save_settings(App& app, Settings settings) {
  // Done first so that the file, the log line, the record in memory and the answer all carry the
  // same form of the address.
  settings.server_url = normalise_server_url(settings.server_url);
  auto path = settings_path(app.platform().roaming_data_dir());
  if (!path) throw CommandError{"ayar dizini bulunamadı"};
  if (auto error = write_settings_file(*path, settings)) throw CommandError{*error};
  app.log("ayarlar kaydedildi: " + settings.server_url);
  app.state().replace_settings(settings);
  // The page gets back the record as stored, whose address may differ from the one it sent.
  return settings_to_json(settings);
}

}  // namespace

void register_builtin_commands(Dispatcher& d, App& app) {
  d.add("get_settings", [&app](const Args&) { return settings_to_json(app.state().settings()); });

  d.add("set_settings",
        [&app](const Args& args) { return save_settings(app, args.settings("settings")); });

  d.add("server_url", [&app](const Args&) {
    return ordered_json(app.state().read_settings([](const Settings& s) { return s.server_url; }));
  });

  d.add("app_version", [](const Args&) { return ordered_json(std::string(config::kVersion)); });

  d.add("log_event", [&app](const Args& args) {
    // The prefix tells lines sent by a page from the shell's own.
    app.log("web: " + applog::first_scalars(args.text("msg"), 300));
    return ordered_json(nullptr);
  });

  d.add("show_main", [&app](const Args&) {
    show_main(app);
    return ordered_json(nullptr);
  });

  d.add("navigate_main", [&app](const Args& args) {
    navigate_main(app, args.text("path"));
    return ordered_json(nullptr);
  });

  d.add("open_settings", [&app](const Args&) {
    if (auto error = open_settings_window(app)) throw CommandError{*error};
    return ordered_json(nullptr);
  });

  d.add("set_badge", [&app](const Args& args) {
    // An absent or null count is passed on as no value, which stays distinct from 0.
    set_badge(app, args.optional_integer("count"));
    return ordered_json(nullptr);
  });

  // Native notifications: permission stands while a notification service is there.
  d.add("notification.is_permission_granted",
        [&app](const Args&) { return ordered_json(app.platform().notifications_permitted()); });
  // Shared by the two commands below, so requesting permission only reports the current state;
  // both answer with a word, where is_permission_granted answers with a boolean.
  auto permission = [&app](const Args&) {
    return ordered_json(app.platform().notifications_permitted() ? "granted" : "denied");
  };
  d.add("notification.request_permission", permission);
  d.add("notification.permission_state", permission);
  d.add("notification.notify", [&app](const Args& args) {
    // Both texts are read before notify runs, so a missing title or body rejects the call with
    // nothing shown.
    if (auto error = app.platform().notify(args.text("title"), args.text("body"))) {
      throw CommandError{*error};
    }
    return ordered_json(nullptr);
  });

  d.add("quick_pending", [&app](const Args&) {
    // Taking the question also clears it: the first call gets it, and later ones get null until
    // another is set.
    auto question = app.state().take_pending_question();
    return question ? ordered_json(*question) : ordered_json(nullptr);
  });
}

}  // namespace orvan::commands
