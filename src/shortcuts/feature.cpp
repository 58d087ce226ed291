/*
 * Connects the Shortcuts object to the platform's key events, the settings store and the command
 * table. Presses, layout changes and desktop events are forwarded to the object, which receives a
 * start callback for carrying out actions. That callback queues a UI task that either toggles the
 * main window or runs a command by name. The platform handlers are set before begin, so they are
 * in place for whatever it registers.
 */
#include "shortcuts/feature.h"

#include <memory>
#include <string_view>

namespace orvan::shortcuts {
namespace {

// A command's answer nobody waits for: shortcut actions report nothing.
class Discard : public platform::InvokeReply {
 public:
  void resolve(std::string) override {}
  void reject(std::string) override {}
};

// Looks the command up at each press, so the feature that adds it may be installed after this one.
// A missing command or a standard exception ends in a log line, because no page waits for the
// answer.
void run_command(const host::CommandTable& commands, const Log& log, std::string_view name) {
  const host::AsyncCommand* command = commands.find(name);
  if (!command) {
    log("kısayol eylemi çalışmadı: unknown command: " + std::string(name));
    return;
  }
  try {
    (*command)(host::Args(nlohmann::json::object()), std::make_shared<Discard>());
  } catch (const std::exception& failure) {
    log("kısayol eylemi çalışmadı: " + std::string(name) + ": " + failure.what());
  }
}

}  // namespace

host::Installed<Shortcuts> install(host::Registries& registries, platform::Platform& platform,
                                   settings::Store& settings, const Log& log,
                                   main_window::MainWindow& main, std::string program) {
  // Every action is a window operation or a command, and commands run on the UI thread; a
  // queued task keeps the press handler from waiting for any of them.
  auto start = [&platform, &commands = registries.commands, &log, &main](Action action) {
    // Captures the action by value but the command table, log and window by reference, so these
    // three must outlive every queued task.
    platform.run_on_ui([&commands, &log, &main, action] {
      switch (action) {
        case Action::Toggle:
          main.toggle();
          break;
        case Action::Quick:
          run_command(commands, log, "open_quick");
          break;
        case Action::Screenshot:
          run_command(commands, log, "screenshot_to_chat");
          break;
      }
    });
  };
  // The fallback name goes into the commands that are shown or bound for the user.
  if (program.empty()) program = "orvan-desktop";
  auto shortcuts =
      std::make_unique<Shortcuts>(platform, settings, log, std::move(start), std::move(program));
  // The handlers, the settings subscription and the commands below all hold this raw pointer.
  // Whoever receives the returned object must keep it alive for as long as any of them can be
  // called.
  Shortcuts* feature = shortcuts.get();
  platform.set_shortcut_handler(
      [feature](const platform::KeyCombination& combination, platform::KeyState state) {
        feature->handle_shortcut(combination, state);
      });
  platform.set_keyboard_change_handler([feature] { feature->handle_keyboard_change(); });
  platform.set_desktop_shortcut_events(
      {[feature](const std::string& id) { feature->handle_activation(id); },
       [feature](const platform::BoundShortcuts& bound) {
         feature->handle_desktop_change(bound);
       }});
  feature->begin(settings.get());
  // Runs on the thread that replaced the record, and after the store's lock is released.
  settings.subscribe([feature](const Settings& changed) {
    feature->register_shortcuts(changed);
    feature->update_gnome_keybindings(changed);
  });
  registries.commands.add("shortcut_status",
                          [feature](const host::Args&) { return feature->status(); });
  // Both answer the new status, so the page shows the keys now in force.
  registries.commands.add("add_gnome_shortcuts", [feature](const host::Args&) {
    if (auto added = feature->add_gnome_keybindings(); !added) {
      throw host::CommandError{added.error()};
    }
    return feature->status();
  });
  registries.commands.add("remove_gnome_shortcuts", [feature](const host::Args&) {
    if (auto removed = feature->remove_gnome_keybindings(); !removed) {
      throw host::CommandError{removed.error()};
    }
    return feature->status();
  });
  return shortcuts;
}

}  // namespace orvan::shortcuts
