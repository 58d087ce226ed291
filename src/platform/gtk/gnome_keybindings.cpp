/*
 * Reads and writes GNOME's custom shortcuts as GSettings: one list of paths, and at each path an
 * entry with a name, a command and a binding. Each operation looks up the schemas and opens its
 * own settings objects, so nothing is kept between calls. A change opens all it needs, then writes
 * the entries, then the list, and resets entries last.
 */
#include "platform/gtk/gnome_keybindings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstdlib>

#include "platform/gtk/handle.h"

namespace orvan::gtk {
namespace {

constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";

using SchemaPtr = Handle<GSettingsSchema, g_settings_schema_unref>;
using StrvPtr = Handle<gchar*, g_strfreev>;

// GSettings aborts the process on a missing schema or a malformed path, so both are checked
// before any settings object is made.
SchemaPtr lookup_schema(const char* id) {
  // The default source is null where no compiled schemas are installed. TRUE makes the lookup
  // search the parent sources as well.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return SchemaPtr(nullptr);
  return SchemaPtr(g_settings_schema_source_lookup(source, id, TRUE));
}

// An entry's path has to start and end with a slash and hold no empty part: "/a/b/" passes, while
// "/", "a/b/", "/a/b" and "/a//b/" fail.
bool valid_path(std::string_view path) {
  return path.size() >= 2 && path.front() == '/' && path.back() == '/' &&
         path.find("//") == std::string_view::npos;
}

Result<GObjectPtr<GSettings>> open_list() {
  SchemaPtr schema = lookup_schema(kListSchema);
  if (!schema) return error(std::string("şema yok: ") + kListSchema);
  if (!g_settings_schema_has_key(schema.get(), kListKey)) {
    return error(std::string("şemada anahtar yok: ") + kListKey);
  }
  return adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
}

Result<GObjectPtr<GSettings>> open_entry(const std::string& path) {
  if (!valid_path(path)) return error("geçersiz ayar yolu: " + path);
  SchemaPtr schema = lookup_schema(kEntrySchema);
  if (!schema) return error(std::string("şema yok: ") + kEntrySchema);
  // Reading or writing a key the schema lacks aborts as well, so all three are checked here and
  // the callers use them without asking again.
  for (const char* key : {"name", "command", "binding"}) {
    if (!g_settings_schema_has_key(schema.get(), key)) {
      return error(std::string("şemada anahtar yok: ") + key);
    }
  }
  return adopt(g_settings_new_full(schema.get(), nullptr, path.c_str()));
}

std::string string_of(GSettings* settings, const char* key) {
  GCharPtr value(g_settings_get_string(settings, key));
  return value ? std::string(value.get()) : std::string();
}

}  // namespace

// Compares whole names, one per turn: "ubuntu:GNOME" fails on "ubuntu", drops seven characters and
// matches "GNOME". "GNOME-Classic" alone does not match. An empty string gives false, since its
// single name is empty.
bool names_gnome(std::string_view desktops) {
  while (true) {
    const auto colon = desktops.find(':');
    if (desktops.substr(0, colon) == "GNOME") return true;
    if (colon == std::string_view::npos) return false;
    desktops.remove_prefix(colon + 1);
  }
}

bool backend_keeps_settings(std::string_view type_name) {
  return type_name != "GMemorySettingsBackend" && type_name != "GNullSettingsBackend";
}

// The checks go from cheap to costly and the first that fails gives the reason. The backend comes
// last: with the schemas installed but a backend that forgets, writes would seem to succeed and be
// lost.
Result<> GnomeKeybindings::supported() const {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktops || !names_gnome(desktops)) return error("masaüstü GNOME değil");
  if (!lookup_schema(kListSchema)) return error(std::string("şema yok: ") + kListSchema);
  if (!lookup_schema(kEntrySchema)) return error(std::string("şema yok: ") + kEntrySchema);
  GObjectPtr<GSettingsBackend> backend = adopt(g_settings_backend_get_default());
  if (!backend || !backend_keeps_settings(G_OBJECT_TYPE_NAME(backend.get()))) {
    return error("GSettings ayarları saklamıyor (dconf yok)");
  }
  return {};
}

Result<std::vector<std::string>> GnomeKeybindings::paths() const {
  auto list = open_list();
  if (!list) return error(list.error());
  StrvPtr values(g_settings_get_strv(list->get(), kListKey));
  std::vector<std::string> paths;
  for (gchar** value = values.get(); value && *value; ++value) paths.emplace_back(*value);
  return paths;
}

Result<platform::CustomKeybinding> GnomeKeybindings::entry(const std::string& path) const {
  auto settings = open_entry(path);
  if (!settings) return error(settings.error());
  return platform::CustomKeybinding{path, string_of(settings->get(), "name"),
                                    string_of(settings->get(), "command"),
                                    string_of(settings->get(), "binding")};
}

Result<> GnomeKeybindings::change(const platform::KeybindingChange& change) const {
  auto list = open_list();
  if (!list) return error(list.error());
  // Every settings object is opened before anything is written: a bad path fails the change
  // while the desktop's settings are still as they were.
  std::vector<GObjectPtr<GSettings>> written;
  // Opened in the order of `change.write`, so that the write loop can pair the two by index.
  for (const auto& entry : change.write) {
    auto settings = open_entry(entry.path);
    if (!settings) return error(settings.error());
    written.push_back(std::move(*settings));
  }
  std::vector<GObjectPtr<GSettings>> reset;
  for (const auto& path : change.reset) {
    auto settings = open_entry(path);
    if (!settings) return error(settings.error());
    reset.push_back(std::move(*settings));
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    GSettings* settings = written[i].get();
    const auto& entry = change.write[i];
    // One write per entry, so the desktop never sees keys beside an old command.
    g_settings_delay(settings);
    const bool set = g_settings_set_string(settings, "name", entry.name.c_str()) &&
                     g_settings_set_string(settings, "command", entry.command.c_str()) &&
                     g_settings_set_string(settings, "binding", entry.binding.c_str());
    // A key that is not writable refuses the value. Reverting drops what this entry has pending;
    // entries applied in earlier turns stay, and the list is not touched.
    if (!set) {
      g_settings_revert(settings);
      return error("GNOME ayarı yazılamadı: " + entry.path);
    }
    g_settings_apply(settings);
  }
  // Written after the entries, so that a path new to the list already has its command and binding
  // when the desktop reads it. The closing null ends the array for GSettings.
  std::vector<const gchar*> values;
  for (const auto& path : change.list) values.push_back(path.c_str());
  values.push_back(nullptr);
  if (!g_settings_set_strv(list->get(), kListKey, values.data())) {
    return error(std::string("GNOME ayarı yazılamadı: ") + kListKey);
  }
  // Last, so that entries are emptied only after the new list is written; a failure above leaves
  // them whole.
  for (GObjectPtr<GSettings>& settings : reset) {
    g_settings_delay(settings.get());
    for (const char* key : {"name", "command", "binding"}) g_settings_reset(settings.get(), key);
    g_settings_apply(settings.get());
  }
  // No g_settings_sync(): it would wait on the UI thread for dconf's writer over the bus. The
  // writes reach the desktop within moments; this process reads its own at once.
  return {};
}

}  // namespace orvan::gtk
