/*
 * Keeps a set of GNOME custom keybindings, one per action, in line with the settings.
 * gnome_entries_of turns a record into entries to write, paths to drop for blank settings, and
 * refusals; write merges that plan into the desktop's list of paths. Adding stops at any refusal,
 * while a settings change logs it and updates the rest. Entries are recognised by their fixed
 * paths alone, and the desktop's list is read afresh for each operation, so nothing here remembers
 * whether they were added.
 */
#include "shortcuts/gnome_keybindings.h"

#include <algorithm>

#include "shortcuts/accelerator.h"

namespace orvan::shortcuts {
namespace {

constexpr std::array<Action, 3> kAllActions{Action::Toggle, Action::Quick, Action::Screenshot};

// Line breaks count as blank too, and so does an empty text, for which find_first_not_of gives
// npos.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

bool contains(const std::vector<std::string>& list, std::string_view path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

// The path depends on the action's id alone, so entries written in an earlier run are found again;
// changing an id would orphan them. GSettings needs the closing slash in such a path.
std::string gnome_path_of(Action action) {
  return std::string(kGnomeKeybindingFolder) + "orvan-desktop-" + std::string(id_of(action)) + "/";
}

bool is_our_gnome_path(std::string_view path) {
  return std::any_of(kAllActions.begin(), kAllActions.end(),
                     [path](Action action) { return gnome_path_of(action) == path; });
}

// Leaves other programs' paths untouched, even doubled ones, and keeps the order. Ours stay at
// their first place, lose repeats, and are appended when absent: [x, a, x, a] with ours [a, b]
// gives [x, a, x, b].
std::vector<std::string> list_with(const std::vector<std::string>& list,
                                   const std::vector<std::string>& ours) {
  std::vector<std::string> result;
  for (const auto& path : list) {
    if (contains(ours, path) && contains(result, path)) continue;
    result.push_back(path);
  }
  for (const auto& path : ours) {
    if (!contains(result, path)) result.push_back(path);
  }
  return result;
}

std::vector<std::string> list_without_ours(const std::vector<std::string>& list) {
  std::vector<std::string> result;
  std::copy_if(list.begin(), list.end(), std::back_inserter(result),
               [](const std::string& path) { return !is_our_gnome_path(path); });
  return result;
}

// Puts each binding in exactly one of three groups. Blank means the user wants no shortcut, so its
// path is to be dropped; a text that fails to parse or that GNOME cannot express becomes a refusal
// prefixed with the settings field's name.
GnomeEntries gnome_entries_of(const Settings& settings, std::string_view program) {
  GnomeEntries planned;
  for (const auto& binding : bindings_of(settings)) {
    const std::string path = gnome_path_of(binding.action);
    if (is_blank(binding.text)) {
      planned.blank.push_back(path);
      continue;
    }
    auto combination = parse_accelerator(binding.text);
    Result<std::string> keys = combination ? gnome_accelerator(*combination)
                                           : Result<std::string>(error(combination.error()));
    if (!keys) {
      planned.refusals.push_back(std::string(field_of(binding.action)) + ": " + keys.error());
      continue;
    }
    planned.entries.push_back({path, "Orvan: " + std::string(description_of(binding.action)),
                               link_command(binding.action, program), *keys});
  }
  return planned;
}

GnomeKeybindings::GnomeKeybindings(platform::DesktopKeybindings& desktop, const Log& log,
                                   std::string program)
    : desktop_(desktop), log_(log), program_(std::move(program)) {}

bool GnomeKeybindings::available() {
  return desktop_.custom_keybindings_supported().ok();
}

// Returns true when the desktop was changed and false when only_changes found nothing to do.
// Refused bindings are in neither the entries nor the blank paths, so their listed paths stay in
// place.
Result<bool> GnomeKeybindings::write(const GnomeEntries& planned, bool only_changes) {
  auto list = desktop_.custom_keybinding_paths();
  if (!list) return error(list.error());
  std::vector<std::string> kept;
  // Blank paths are removed from the list before the merge and also handed over as the third part
  // of the change.
  std::copy_if(list->begin(), list->end(), std::back_inserter(kept),
               [&planned](const std::string& path) { return !contains(planned.blank, path); });
  std::vector<std::string> ours;
  for (const auto& entry : planned.entries) ours.push_back(entry.path);
  platform::KeybindingChange change{planned.entries, list_with(kept, ours), planned.blank};
  // Every write makes the desktop take its keys anew: a save that changes none of ours skips it.
  if (only_changes && change.list == *list &&
      std::all_of(change.write.begin(), change.write.end(), [this](const auto& entry) {
        // An entry that cannot be read counts as different, which leads to a write rather than a
        // skip.
        auto now = desktop_.custom_keybinding(entry.path);
        return now && *now == entry;
      })) {
    return false;
  }
  if (auto changed = desktop_.change_custom_keybindings(change); !changed) {
    return error(changed.error());
  }
  return true;
}

Result<> GnomeKeybindings::add(const Settings& settings) {
  if (auto supported = desktop_.custom_keybindings_supported(); !supported) {
    return error("GNOME kısayolları kullanılamıyor: " + supported.error());
  }
  const GnomeEntries planned = gnome_entries_of(settings, program_);
  // All or nothing: a single refusal stops the whole addition before anything is written, and the
  // message names every refused setting. Blank settings are no refusal as long as at least one
  // entry remains.
  if (!planned.refusals.empty()) {
    std::string message = "GNOME kısayolu yazılamadı:";
    for (const auto& refusal : planned.refusals) message += " " + refusal + ";";
    // Removes the semicolon after the last refusal.
    message.pop_back();
    return error(message);
  }
  if (planned.entries.empty()) return error("GNOME kısayolu yazılamadı: kısayolların hepsi boş");
  if (auto written = write(planned, /*only_changes=*/false); !written) {
    log_("GNOME kısayolları eklenemedi: " + written.error());
    return error("GNOME kısayolları eklenemedi: " + written.error());
  }
  log_("GNOME kısayolları eklendi");
  return {};
}

Result<> GnomeKeybindings::remove() {
  if (auto supported = desktop_.custom_keybindings_supported(); !supported) {
    return error("GNOME kısayolları kullanılamıyor: " + supported.error());
  }
  auto list = desktop_.custom_keybinding_paths();
  if (!list) return error("GNOME kısayolları kaldırılamadı: " + list.error());
  // Names the paths of all actions, whether listed or not, so an entry that lost its place in the
  // list is covered as well.
  std::vector<std::string> ours;
  for (Action action : kAllActions) ours.push_back(gnome_path_of(action));
  if (auto changed = desktop_.change_custom_keybindings({{}, list_without_ours(*list), ours});
      !changed) {
    log_("GNOME kısayolları kaldırılamadı: " + changed.error());
    return error("GNOME kısayolları kaldırılamadı: " + changed.error());
  }
  log_("GNOME kısayolları kaldırıldı");
  return {};
}

// Distinguishes two cases that callers treat differently: nullopt when the keybindings are
// unsupported or the list cannot be read, and an empty vector when the list holds none of ours.
std::optional<std::vector<std::string>> GnomeKeybindings::listed_ours() {
  if (!available()) return std::nullopt;
  auto list = desktop_.custom_keybinding_paths();
  if (!list) return std::nullopt;
  std::vector<std::string> ours;
  std::copy_if(list->begin(), list->end(), std::back_inserter(ours),
               [&ours](const std::string& path) {
                 // Checks against the result while it is being filled, so a path listed twice is
                 // returned once.
                 return is_our_gnome_path(path) && !contains(ours, path);
               });
  return ours;
}

void GnomeKeybindings::settings_changed(const Settings& settings) {
  const auto ours = listed_ours();
  // Without a listed entry the user has not asked for GNOME keys, so a settings change must not
  // create any. One listed entry is enough to write all of them, which brings in a shortcut that
  // was blank when the others were added.
  if (!ours || ours->empty()) return;
  GnomeEntries planned = gnome_entries_of(settings, program_);
  // A setting GNOME cannot write leaves its entry as it was.
  for (const auto& refusal : planned.refusals) {
    log_("GNOME kısayolu güncellenemedi: " + refusal);
  }
  auto written = write(planned, /*only_changes=*/true);
  if (!written) {
    log_("GNOME kısayolları güncellenemedi: " + written.error());
    return;
  }
  if (*written) log_("GNOME kısayolları güncellendi");
}

// Gives JSON null when the keybindings are unavailable. Otherwise "keys" has a member for every
// action, with an empty text when its path is unlisted or its entry unreadable, and "added" is
// true as soon as one path is listed. The texts come from the desktop, not the settings, so they
// show what GNOME holds now.
nlohmann::ordered_json GnomeKeybindings::status() {
  const auto ours = listed_ours();
  if (!ours) return nullptr;
  nlohmann::ordered_json keys = nlohmann::ordered_json::object();
  for (Action action : kAllActions) {
    const std::string path = gnome_path_of(action);
    std::string binding;
    if (contains(*ours, path)) {
      if (auto entry = desktop_.custom_keybinding(path)) binding = entry->binding;
    }
    keys[std::string(field_of(action))] = binding;
  }
  return {{"added", !ours->empty()}, {"keys", std::move(keys)}};
}

}  // namespace orvan::shortcuts
