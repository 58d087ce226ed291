/*
 * Turns the three shortcut settings into working global shortcuts and each press into a call of
 * start_. begin settles the route: key grabs where the platform supports them, otherwise an offer
 * to the desktop, whose answer arrives later through a callback. service_ holds that choice, and
 * the handlers check it, so a report meant for the other route is ignored. begin has to come
 * first, because service_ starts as Pending and registering in that state goes to the desktop, not
 * to the grabs. When both routes fail, status hands out command lines to bind by hand and what
 * GNOME's keybindings can offer.
 */
#include "shortcuts/shortcuts.h"

#include <string_view>

#include "shortcuts/accelerator.h"
#include "shortcuts/gnome_keybindings.h"

namespace orvan::shortcuts {
namespace {

// An empty text counts as blank too. A blank setting means the user wants no shortcut, so it is
// passed over without a log line, while other unreadable text is logged as an error.
bool is_blank(std::string_view text) {
  // The white space of JSON text and of the settings page's fields.
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

struct ActionInfo {
  Action action;
  std::string_view field;
  std::string_view id;
  std::string_view description;  // the settings page's label
  std::string_view link;
};

// Each Action needs a row here, since info_of falls back to the first one. The row order is also
// the order of the fields in the JSON that status builds.
constexpr std::array<ActionInfo, 3> kActions{{
    {Action::Toggle, "toggle_shortcut", "toggle", "Pencereyi getir/gizle", "orvan://toggle"},
    {Action::Quick, "quick_shortcut", "quick", "Hızlı Sor", "orvan://quick"},
    {Action::Screenshot, "screenshot_shortcut", "screenshot", "Ekran görüntüsü → sohbet",
     "orvan://screenshot"},
}};

const ActionInfo& info_of(Action action) {
  for (const auto& info : kActions) {
    if (info.action == action) return info;
  }
  // Reached only by a value without a row; it would then pass for Toggle.
  return kActions.front();
}

// A word of a command line as a POSIX shell reads it: quoted unless plainly safe.
std::string shell_word(std::string_view word) {
  // The empty word is not plain: unquoted it would vanish from the command line, so it becomes ''.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+:@%") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
    // written, and a new quote is opened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

const char* service_name(Service service) {
  switch (service) {
    case Service::KeyGrabs:
      return "grabs";
    case Service::Desktop:
      return "desktop";
    case Service::Pending:
      return "pending";
    case Service::None:
      return "none";
  }
  return "none";
}

}  // namespace

// The positions matter: grab keeps the last outcome of binding i in grab_outcomes_[i], so the
// order must stay the same between calls.
std::array<Binding, 3> bindings_of(const Settings& settings) {
  return {{{settings.toggle_shortcut, Action::Toggle},
           {settings.quick_shortcut, Action::Quick},
           {settings.screenshot_shortcut, Action::Screenshot}}};
}

std::optional<Action> match(const Settings& settings, const platform::KeyCombination& pressed) {
  for (const auto& binding : bindings_of(settings)) {
    // Text that does not parse is skipped, so one bad setting does not stop the others. If two
    // settings hold the same combination, the earlier one wins.
    auto parsed = parse_accelerator(binding.text);
    if (parsed && *parsed == pressed) return binding.action;
  }
  return std::nullopt;
}

std::string_view field_of(Action action) {
  return info_of(action).field;
}

std::string_view id_of(Action action) {
  return info_of(action).id;
}

std::optional<Action> action_of_id(std::string_view id) {
  for (const auto& info : kActions) {
    if (info.id == id) return info.action;
  }
  return std::nullopt;
}

std::string_view description_of(Action action) {
  return info_of(action).description;
}

std::string link_command(Action action, std::string_view program) {
  return shell_word(program) + " " + std::string(info_of(action).link);
}

// Every action is offered, even without a preferred combination, so the offer has three entries
// whatever the settings hold.
std::vector<platform::ShortcutOffer> offers_of(const Settings& settings) {
  std::vector<platform::ShortcutOffer> offers;
  for (const auto& binding : bindings_of(settings)) {
    const ActionInfo& info = info_of(binding.action);
    platform::ShortcutOffer offer{std::string(info.id), std::string(info.description), {}};
    if (auto combination = parse_accelerator(binding.text)) offer.preferred = *combination;
    offers.push_back(std::move(offer));
  }
  return offers;
}

// gnome_ is built from the member program_, because the parameter has been moved from by then.
// This relies on program_ being declared before gnome_ in the class.
Shortcuts::Shortcuts(platform::Platform& platform, const settings::Store& settings, const Log& log,
                     Start start, std::string program)
    : platform_(platform),
      settings_(settings),
      log_(log),
      start_(std::move(start)),
      program_(std::move(program)),
      gnome_(std::make_unique<GnomeKeybindings>(platform, log, program_)) {}

// Defined here because the header only declares GnomeKeybindings, and destroying the unique_ptr
// needs the complete type.
Shortcuts::~Shortcuts() = default;

void Shortcuts::begin(const Settings& settings) {
  if (auto supported = platform_.shortcuts_supported(); supported) {
    service_ = Service::KeyGrabs;
  } else {
    // Kept for desktop_answered, which logs both reasons together if the desktop refuses as well.
    grab_refusal_ = supported.error();
    service_ = Service::Pending;
  }
  register_shortcuts(settings);
}

void Shortcuts::register_shortcuts(const Settings& settings) {
  // None is final for the other methods: only begin chooses a service again.
  if (service_ == Service::None) return;
  if (service_ != Service::KeyGrabs) {
    bind_with_desktop(settings);
    return;
  }
  grab(settings, /*changes_only=*/false);
}

void Shortcuts::handle_keyboard_change() {
  if (service_ != Service::KeyGrabs) return;
  grab(settings_.get(), /*changes_only=*/true);
}

void Shortcuts::grab(const Settings& settings, bool changes_only) {
  // Everything is released first, so a combination that the settings no longer hold does not stay
  // grabbed.
  platform_.unregister_all_shortcuts();
  const auto bindings = bindings_of(settings);
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const Binding& binding = bindings[i];
    std::string outcome;
    if (!is_blank(binding.text)) {
      if (auto combination = parse_accelerator(binding.text); !combination) {
        outcome = "kısayol ÇÖZÜMLENEMEDİ " + binding.text + ": " + combination.error();
      } else if (auto registered = platform_.register_shortcut(*combination); !registered) {
        outcome = "kısayol KAYIT HATASI " + binding.text + ": " + registered.error();
      } else {
        outcome = "kısayol kayıtlı: " + binding.text;
      }
    }
    // The outcome is stored even when it is not logged, so the next call compares with the latest
    // state. With changes_only, a key that fails after two layout changes in a row with the same
    // message is logged after the first only. A blank setting stores an empty outcome, so filling
    // it in again counts as a change.
    const bool changed = outcome != grab_outcomes_[i];
    grab_outcomes_[i] = outcome;
    if (outcome.empty() || (changes_only && !changed)) continue;
    log_(changes_only ? "klavye düzeni değişti: " + outcome : outcome);
  }
}

void Shortcuts::bind_with_desktop(const Settings& settings) {
  auto offers = offers_of(settings);
  // The desktop keeps what the user assigned there: the same offer again changes nothing.
  if (service_ == Service::Desktop && offers.size() == offered_.size() &&
      std::equal(offers.begin(), offers.end(), offered_.begin(), [](const auto& a, const auto& b) {
        return a.id == b.id && a.preferred == b.preferred;
      })) {
    return;
  }
  offered_ = offers;
  // The number ties an answer to its offer. If the settings change while offer 1 is waiting, offer
  // 2 raises generation_ to 2 and the late answer to 1 is dropped.
  const unsigned generation = ++generation_;
  platform_.bind_desktop_shortcuts(std::move(offers),
                                   [this, alive = std::weak_ptr<const bool>(alive_), generation,
                                    settings](Result<platform::BoundShortcuts> bound) {
                                     // alive is tested first, because reading generation_ already
                                     // needs this object to exist.
                                     if (!alive.lock() || generation != generation_) return;
                                     desktop_answered(settings, std::move(bound));
                                   });
}

// Takes the answer to the latest offer. `settings` is the copy that was offered, so the log lines
// describe that offer even if the stored settings have changed since.
void Shortcuts::desktop_answered(const Settings& settings, Result<platform::BoundShortcuts> bound) {
  if (!bound) {
    if (service_ == Service::Desktop) {
      // It bound before: the keys it put in force stay as they were.
      log_("kısayollar masaüstüne bağlanamadı: " + bound.error());
      return;
    }
    // A first offer that fails leaves no service at all, and from here on status shows the
    // commands to bind by hand.
    service_ = Service::None;
    log_("genel kısayollar kullanılamıyor: " + grab_refusal_ + "; " + bound.error());
    return;
  }
  service_ = Service::Desktop;
  bound_ = std::move(*bound);
  for (const auto& binding : bindings_of(settings)) {
    if (is_blank(binding.text)) continue;
    if (auto combination = parse_accelerator(binding.text); !combination) {
      log_("kısayol ÇÖZÜMLENEMEDİ " + binding.text + ": " + combination.error());
      continue;
    }
    const std::string_view id = id_of(binding.action);
    auto it = std::find_if(bound_.begin(), bound_.end(),
                           [id](const platform::BoundShortcut& b) { return b.id == id; });
    // The desktop may leave a shortcut out of its answer or list it without keys; both mean that
    // nothing triggers it.
    if (it == bound_.end() || it->keys.empty()) {
      log_("kısayol KAYIT HATASI " + binding.text + ": masaüstü tuş atamadı");
      continue;
    }
    log_("kısayol kayıtlı: " + binding.text + " (masaüstünde " + it->keys + ")");
  }
}

void Shortcuts::handle_shortcut(const platform::KeyCombination& combination,
                                platform::KeyState state) {
  // Only the press acts; acting on the release too would run Toggle twice and undo it.
  if (service_ != Service::KeyGrabs || state == platform::KeyState::Released) return;
  // The settings in force now, copied out: the lock is not held while matching or acting.
  const auto action = match(settings_.get(), combination);
  if (action) start_(*action);
}

void Shortcuts::handle_activation(const std::string& id) {
  if (service_ != Service::Desktop) return;
  if (auto action = action_of_id(id)) start_(*action);
}

// The report replaces bound_ as a whole, so status shows the new keys at once. Ids that are not
// ours are kept but not logged.
void Shortcuts::handle_desktop_change(const platform::BoundShortcuts& bound) {
  if (service_ != Service::Desktop) return;
  bound_ = bound;
  for (const auto& shortcut : bound_) {
    if (!action_of_id(shortcut.id)) continue;
    log_("kısayol masaüstünde değişti: " + shortcut.id + " = " +
         (shortcut.keys.empty() ? std::string("yok") : shortcut.keys));
  }
}

Result<> Shortcuts::add_gnome_keybindings() {
  // Where the shell grabs the keys or the desktop binds them, GNOME's entries would press twice.
  if (service_ != Service::None) return error("genel kısayollar zaten kullanılabiliyor");
  return gnome_->add(settings_.get());
}

Result<> Shortcuts::remove_gnome_keybindings() {
  return gnome_->remove();
}

// Does not look at service_: entries added in an earlier session are kept in step with the
// settings here too.
void Shortcuts::update_gnome_keybindings(const Settings& settings) {
  gnome_->settings_changed(settings);
}

// Builds the object in stages: "service" is present in every state, "keys" only with Desktop and
// "commands" only with None. While Pending, "service" stands alone.
nlohmann::ordered_json Shortcuts::status() {
  nlohmann::ordered_json status{{"service", service_name(service_)}};
  if (service_ == Service::Desktop) {
    nlohmann::ordered_json keys = nlohmann::ordered_json::object();
    for (const auto& info : kActions) {
      auto it = std::find_if(bound_.begin(), bound_.end(),
                             [&info](const platform::BoundShortcut& b) { return b.id == info.id; });
      // An action the desktop did not bind still gets its field, with an empty string.
      keys[std::string(info.field)] = it == bound_.end() ? std::string() : it->keys;
    }
    status["keys"] = std::move(keys);
  } else if (service_ == Service::None) {
    nlohmann::ordered_json commands = nlohmann::ordered_json::object();
    for (const auto& info : kActions) {
      commands[std::string(info.field)] = link_command(info.action, program_);
    }
    status["commands"] = std::move(commands);
    if (auto gnome = gnome_->status(); !gnome.is_null()) status["gnome"] = std::move(gnome);
  }
  // Entries added in another session (the keys grabbed, or bound by the desktop, here) would
  // run the actions a second time: the page offers to take them out.
  if (service_ != Service::None && service_ != Service::Pending) {
    // Unlike the None case above, entries that are available but not added are left out, as there
    // is nothing to remove.
    if (auto gnome = gnome_->status(); !gnome.is_null() && gnome["added"] == true) {
      status["gnome"] = std::move(gnome);
    }
  }
  return status;
}

}  // namespace orvan::shortcuts
