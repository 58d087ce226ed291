// Where the pages' web session keeps its data, and making those folders and the cookie
// database private to the user.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace orvan::platform {

struct WebFolders {
  // This release's: under the application's identifier, apart from the log and the other
  // files of that folder.
  std::filesystem::path data;     // DATA_HOME/APP_ID/web: storage, IndexedDB, HSTS, …
  std::filesystem::path cache;    // CACHE_HOME/APP_ID/web: the HTTP cache, CacheStorage
  std::filesystem::path cookies;  // the SQLite cookie database, in `data`
  // An earlier release's, which the web engine's default session named after the program.
  std::filesystem::path earlier_data;   // DATA_HOME/PROGRAM
  std::filesystem::path earlier_cache;  // CACHE_HOME/PROGRAM
};

// `data_home` and `cache_home`: the user's XDG base folders.
WebFolders web_folders(const std::filesystem::path& data_home,
                       const std::filesystem::path& cache_home, std::string_view app_id,
                       std::string_view program_name);

// Makes `dir` with the folders missing on the way to it, each new one 0700 (existing ones keep
// their mode), and gives `dir` itself mode 0700.
Result<> make_private_folder(const std::filesystem::path& dir);

// Makes `file` (empty) when missing and gives it mode 0600; never follows a symbolic link.
Result<> make_private_file(const std::filesystem::path& file);

}  // namespace orvan::platform
