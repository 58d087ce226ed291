// The settings feature: the commands that read and save the record and open the settings
// window, and the tray's "settings" item.
#pragma once

#include "base/result.h"
#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "platform/platform.h"
#include "settings/store.h"

namespace orvan::settings {

// Normalises the server address, writes the file, and replaces the record in `store` only
// after the file was written, so a failed save leaves memory and file as they were. A file
// that could not be read as a record is first kept aside (settings.json.bad, .bad.1, …; logged). A
// failure is logged and answered in Turkish, the system's reason in brackets after it.
Result<Settings> save(Store& store, const platform::KnownFolders& folders, const Log& log,
                      Settings settings);

// The `settings` argument of set_settings: a record read by the JSON rules, or the call is
// refused.
Settings settings_argument(const host::Args& args, std::string_view key);

host::Installed<host::Feature> install(host::Registries& registries, platform::Platform& platform,
                                       Store& store, const Log& log);

}  // namespace orvan::settings
