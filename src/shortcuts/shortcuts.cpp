#include "shortcuts/shortcuts.h"

#include <string_view>

#include "shortcuts/accelerator.h"

namespace orvan::shortcuts {
namespace {

bool is_blank(std::string_view text) {
  // The white space of JSON text and of the settings page's fields.
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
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

}  // namespace orvan::shortcuts
