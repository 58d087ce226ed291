#include "shortcuts/shortcuts.h"

#include <memory>
#include <string_view>

#include "shortcuts/accelerator.h"

namespace orvan::shortcuts {
namespace {

bool is_blank(std::string_view text) {
  // The white space of JSON text and of the settings page's fields.
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// A command's answer nobody waits for: shortcut actions report nothing.
class Discard : public platform::InvokeReply {
 public:
  void resolve(std::string) override {}
  void reject(std::string) override {}
};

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

std::array<Binding, 3> bindings_of(const Settings& settings) {
  return {{{settings.toggle_shortcut, Action::Toggle},
           {settings.quick_shortcut, Action::Quick},
           {settings.screenshot_shortcut, Action::Screenshot}}};
}

std::optional<Action> match(const Settings& settings, const platform::KeyCombination& pressed) {
  for (const auto& binding : bindings_of(settings)) {
    auto parsed = parse_accelerator(binding.text);
    if (parsed && *parsed == pressed) return binding.action;
  }
  return std::nullopt;
}

void Shortcuts::register_shortcuts(const Settings& settings) {
  keys_.unregister_all_shortcuts();
  for (const auto& binding : bindings_of(settings)) {
    if (is_blank(binding.text)) continue;
    auto combination = parse_accelerator(binding.text);
    if (!combination) {
      log_("kısayol ÇÖZÜMLENEMEDİ " + binding.text + ": " + combination.error());
      continue;
    }
    if (auto registered = keys_.register_shortcut(*combination); !registered) {
      log_("kısayol KAYIT HATASI " + binding.text + ": " + registered.error());
      continue;
    }
    log_("kısayol kayıtlı: " + binding.text);
  }
}

void Shortcuts::handle_shortcut(const platform::KeyCombination& combination,
                                platform::KeyState state) {
  if (state == platform::KeyState::Released) return;
  // The settings in force now, copied out: the lock is not held while matching or acting.
  const auto action = match(settings_.get(), combination);
  if (action) start_(*action);
}

std::unique_ptr<Shortcuts> install(host::Registries& registries, platform::Platform& platform,
                                   settings::Store& settings, const Log& log,
                                   main_window::MainWindow& main) {
  if (auto supported = platform.shortcuts_supported(); !supported) {
    log("genel kısayollar kullanılamıyor: " + supported.error());
    return nullptr;
  }
  // Every action is a window operation or a command, and commands run on the UI thread; a
  // queued task keeps the press handler from waiting for any of them.
  auto start = [&platform, &commands = registries.commands, &log, &main](Action action) {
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
  auto shortcuts = std::make_unique<Shortcuts>(platform, settings, log, std::move(start));
  platform.set_shortcut_handler(
      [feature = shortcuts.get()](const platform::KeyCombination& combination,
                                  platform::KeyState state) {
        feature->handle_shortcut(combination, state);
      });
  shortcuts->register_shortcuts(settings.get());
  settings.subscribe([feature = shortcuts.get()](const Settings& changed) {
    feature->register_shortcuts(changed);
  });
  return shortcuts;
}

}  // namespace orvan::shortcuts
