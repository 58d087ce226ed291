/*
 * Connects the settings record to the commands and the tray menu. A save runs in a fixed order:
 * the server address is normalised, the file is written, and only then is the store replaced, so
 * readers of the store never see a record that failed to reach the disk. The handlers keep
 * references to platform, store and log, which must outlive them.
 */
#include "settings/feature.h"

#include <filesystem>
#include <system_error>

#include "core/stored_file_log.h"
#include "settings/settings_window.h"

namespace orvan::settings {
namespace {

using nlohmann::ordered_json;

// Puts `settings` into the file; on failure what went wrong, in the user's words, with the
// system's reason after it.
Result<> store_file(const platform::KnownFolders& folders, const Log& log,
                    const Settings& settings) {
  auto path = settings_path(folders.roaming_data_dir());
  if (!path) return error("ayar dizini bulunamadı");
  std::error_code folder_error;
  // A directory that already exists is no error, and the error_code form reports a failure without
  // throwing.
  std::filesystem::create_directories(path->parent_path(), folder_error);
  if (folder_error) return error("ayar dizini oluşturulamadı (" + folder_error.message() + ")");
  // The user's file is kept when it could not be read: the defaults must not silently win.
  const auto written = write_settings_file(*path, settings);
  // Logged before the failures are looked at, so the log names the kept file even if the write
  // then failed.
  if (written.kept_as) log(kept_aside_line("ayar dosyası", *written.kept_as));
  // Tested before the general failure, which would otherwise hide this message; failure must be
  // set whenever keeping is.
  if (written.keeping)
    return error("okunamayan ayar dosyası saklanamadı (" + *written.failure + ")");
  if (written.failure) return error("ayar dosyası yazılamadı (" + *written.failure + ")");
  return {};
}

}  // namespace

Settings settings_argument(const host::Args& args, std::string_view key) {
  auto record = settings_from_json(args.any(key));
  // The dereference below relies on invalid() not returning.
  if (!record) host::Args::invalid(key, "a settings record");
  return *record;
}

Result<Settings> save(Store& store, const platform::KnownFolders& folders, const Log& log,
                      Settings settings) {
  settings.server_url = normalise_server_url(settings.server_url);
  if (auto stored = store_file(folders, log, settings); !stored) {
    log("ayarlar kaydedilemedi: " + stored.error());
    return error(stored.error());
  }
  log("ayarlar kaydedildi: " + settings.server_url);
  store.replace(settings);
  return settings;
}

host::Installed<host::Feature> install(host::Registries& registries, platform::Platform& platform,
                                       Store& store, const Log& log) {
  auto& commands = registries.commands;
  commands.add("get_settings",
               [&store](const host::Args&) { return settings_to_json(store.get()); });

  commands.add("set_settings", [&](const host::Args& args) {
    auto saved = save(store, platform, log, settings_argument(args, "settings"));
    if (!saved) throw host::CommandError{saved.error()};
    // Answers with the saved record, whose address may differ from the one sent.
    return settings_to_json(*saved);
  });

  commands.add("server_url", [&store](const host::Args&) {
    // The lambda returns a copy of the one field, so no reference into the store leaves read().
    return ordered_json(store.read([](const Settings& s) { return s.server_url; }));
  });

  commands.add("open_settings", [&platform, &log](const host::Args&) {
    if (auto opened = open_settings_window(platform, log); !opened) {
      throw host::CommandError{opened.error()};
    }
    return ordered_json(nullptr);
  });

  // Menu actions run on the UI thread, so the window is built right there.
  registries.menu.add("settings", [&platform, &log] { (void)open_settings_window(platform, log); });
  return host::nothing_running();
}

}  // namespace orvan::settings
