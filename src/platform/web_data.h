// The pages' website data: one persistent session (cookies, local storage, IndexedDB, the
// cache) kept in the application's own folders, and what became at start of the data an
// earlier release kept under the program's name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvan::platform {

// What the start did with one folder of an earlier release's web data.
enum class MoveOutcome {
  Nothing,     // there was nothing to move
  Moved,       // it is in the new place now (renamed, or copied and then removed)
  Occupied,    // the new place already held data: both stay as they are
  NotAFolder,  // the old name is no plain folder (a symbolic link, a file): left alone
  Failed,      // it could not be moved; the old folder is as it was
};

struct WebDataMove {
  std::filesystem::path from;
  std::filesystem::path to;
  MoveOutcome outcome = MoveOutcome::Nothing;
  // Failed: why. Moved: set when the old folder could not be removed after a copy.
  std::string error;
};

class WebData {
 public:
  virtual ~WebData() = default;

  // What the start did, before the pages' session existed, with the earlier release's data and
  // cache folders.
  virtual std::vector<WebDataMove> web_data_moves() = 0;
  // Deletes every cookie of the session (those that end with the process too), the pages'
  // storage and the caches; calls `done` once on the UI thread, when they are gone or with why
  // not.
  virtual void clear_web_data(std::function<void(Result<>)> done) = 0;
  // Drops what the engine keeps to show pages again without asking their servers: its memory
  // and disk caches (the memory cache's clearing empties the back-forward cache too), of every
  // site, since the engine does not name a site's disk cache entries. Done in the background.
  virtual void forget_cached_pages() = 0;
};

}  // namespace orvan::platform
