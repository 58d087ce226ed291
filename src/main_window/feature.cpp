/*
 * Builds the main window's object, ties it to the registries and the settings, and only then
 * creates the window itself. Commands and tray items call straight into MainWindow. Window events
 * pass through two rules: one turns a close into hiding or minimising, the other hands on the
 * address of each page the main window commits.
 */
#include "main_window/feature.h"

#include "core/config.h"

namespace orvan::main_window {

host::Installed<MainWindow> install(host::Registries& registries, platform::Platform& platform,
                                    settings::Store& settings, std::string page_script,
                                    const Log& log, Withheld withheld) {
  using nlohmann::ordered_json;
  std::vector<std::string> rejected;
  auto login = LoginOrigins::parse(config::kLoginOrigins, &rejected);
  // A bad entry costs only itself: the other origins still count and the start goes on.
  for (const auto& entry : rejected) log("oturum açma kaynağı geçersiz, yok sayıldı: " + entry);
  auto main =
      std::make_unique<MainWindow>(platform, settings, std::move(login), std::move(withheld));
  // The capture refers to the object, not to the unique_ptr, which is moved out on return while
  // the object stays where it is.
  registries.commands.add("show_main", [&main = *main](const host::Args&) {
    main.show();
    return ordered_json(nullptr);
  });
  registries.commands.add("navigate_main", [&main = *main](const host::Args& args) {
    main.navigate(args.text("path"));
    return ordered_json(nullptr);
  });

  registries.menu.add("show", [&main = *main] { main.show(); });
  registries.menu.add("studio", [&main = *main] { main.navigate("/studio"); });
  registries.menu.add("reload", [&main = *main] { main.reload(); });

  registries.windows.add(std::string(config::kMainLabel),
                         [&settings, &platform](platform::WindowEventKind kind) {
                           if (kind != platform::WindowEventKind::CloseRequested)
                             return platform::EventVerdict::Proceed;
                           // Read at each close, so a changed setting holds from the next close
                           // on.
                           if (!settings.read([](const Settings& s) { return s.close_to_tray; })) {
                             return platform::EventVerdict::Proceed;
                           }
                           // Hidden with no icon in a panel, the window could only come back
                           // through a second start: it goes where the desktop keeps windows.
                           if (platform.tray_shown(config::kTrayId)) {
                             platform.hide(config::kMainLabel);
                           } else {
                             platform.minimise(config::kMainLabel);
                           }
                           return platform::EventVerdict::PreventClose;
                         });

  // Registered for every window because a rule bound to a label is given only the event's kind,
  // and this one needs the address.
  registries.windows.add_for_every_window(
      [&main = *main, &log](const platform::WindowEvent& event) {
        if (event.label == config::kMainLabel &&
            event.kind == platform::WindowEventKind::PageCommitted) {
          main.page_committed(event.address, log);
        }
        return platform::EventVerdict::Proceed;
      });

  settings.subscribe(
      [&main = *main](const Settings& changed) { main.server_changed(changed.server_url); });

  // On failure `main` is destroyed by this return while the callbacks registered above still refer
  // to it, so the caller must not go on to use them.
  if (auto created = main->create(std::move(page_script), platform.monitors()); !created) {
    return error(created.error());
  }
  return main;
}

}  // namespace orvan::main_window
