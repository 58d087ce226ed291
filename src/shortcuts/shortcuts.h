// Global shortcuts: the three settings' key combinations grabbed from the desktop (X11), or
// offered to a desktop that binds shortcuts for applications (the Wayland portal), and each
// press turned into its action.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "host/feature.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::shortcuts {

class GnomeKeybindings;

enum class Action { Toggle, Quick, Screenshot };

struct Binding {
  std::string text;  // the setting as stored, untrimmed
  Action action;
};

// The settings in the order of registration and of matching.
std::array<Binding, 3> bindings_of(const Settings& settings);

// The action of the first setting whose text parses to `pressed`; none when no setting does.
std::optional<Action> match(const Settings& settings, const platform::KeyCombination& pressed);

// The settings field, the desktop's id and the description of each action.
std::string_view field_of(Action action);
std::string_view id_of(Action action);
std::optional<Action> action_of_id(std::string_view id);
// The settings page's label of the action.
std::string_view description_of(Action action);
// The command line that runs the action through the running instance: `program` and the
// action's link, quoted as a POSIX shell reads them.
std::string link_command(Action action, std::string_view program);

// The three actions with the settings' combinations as the desktop's preferred keys (none for a
// blank or unreadable setting).
std::vector<platform::ShortcutOffer> offers_of(const Settings& settings);

// How the running session provides global shortcuts.
enum class Service {
  KeyGrabs,  // the shell grabs the settings' combinations itself
  Desktop,   // the desktop binds them and decides the keys
  Pending,   // the desktop has not answered yet
  None,      // neither: the desktop's own keyboard settings can run the link forms
};

class Shortcuts : public host::Feature {
 public:
  // Starts an action without waiting for it.
  using Start = std::function<void(Action)>;

  // `program`: the command line's first word in the link forms shown where no service exists.
  Shortcuts(platform::Platform& platform, const settings::Store& settings, const Log& log,
            Start start, std::string program);
  ~Shortcuts() override;

  // Chooses the service (the key grabs, else the desktop's) and registers `settings` with it.
  void begin(const Settings& settings);
  // Replaces every registration by those of `settings`; each outcome is logged.
  void register_shortcuts(const Settings& settings);
  // The keyboard's layout changed: the settings in force are grabbed again, on the keys that
  // now produce them. Only an outcome that differs from the last one logged is logged again, so
  // that a shortcut whose key the new layout lacks (or gives back) is told once.
  void handle_keyboard_change();
  // The desktop's report of a grabbed combination; presses start their action.
  void handle_shortcut(const platform::KeyCombination& combination, platform::KeyState state);
  // The desktop's report of one of its shortcuts.
  void handle_activation(const std::string& id);
  // The desktop's report that the user gave its shortcuts other keys.
  void handle_desktop_change(const platform::BoundShortcuts& bound);

  Service service() const { return service_; }
  // GNOME's own keybindings for the three actions, offered where no other service exists.
  Result<> add_gnome_keybindings();
  Result<> remove_gnome_keybindings();
  void update_gnome_keybindings(const Settings& settings);
  // For the settings page: the service, and the keys the desktop put in force or the commands
  // to bind by hand.
  nlohmann::ordered_json status();

 private:
  // Grabs the combinations of `settings`; logs every outcome, or with `changes_only` those
  // that differ from the last outcome logged for the same setting.
  void grab(const Settings& settings, bool changes_only);
  void bind_with_desktop(const Settings& settings);
  void desktop_answered(const Settings& settings, Result<platform::BoundShortcuts> bound);

  platform::Platform& platform_;
  const settings::Store& settings_;
  const Log& log_;
  Start start_;
  std::string program_;
  std::unique_ptr<GnomeKeybindings> gnome_;
  Service service_ = Service::Pending;
  std::string grab_refusal_;  // why the key grabs are not available
  // The line last logged for each binding's grab; empty for a blank setting.
  std::array<std::string, 3> grab_outcomes_;
  std::vector<platform::ShortcutOffer> offered_;
  platform::BoundShortcuts bound_;
  unsigned generation_ = 0;  // answers to an older offer are dropped
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace orvan::shortcuts
