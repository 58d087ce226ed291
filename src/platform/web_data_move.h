// Moving a folder of an earlier release's web data to where this release keeps it: the
// decision over the two places, and carrying it out so that a failure loses nothing and data
// already in the new place is never overwritten.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/web_data.h"

namespace orvan::platform {

// What a path is, seen without following a symbolic link. A folder that cannot be read counts
// as filled: it may hold data.
enum class FolderState { Missing, Empty, Filled, NotAFolder };

FolderState folder_state(const std::filesystem::path& path);

enum class MoveStep {
  Nothing,          // nothing to move (the old folder is missing or empty)
  Move,             // into the new place, which is missing or an empty folder
  LeaveOccupied,    // the new place holds something
  LeaveNotAFolder,  // the old name is a link or a file
};

MoveStep plan_move(FolderState from, FolderState to);

// rename(2) in std::filesystem's form; a test may stand in another file system with it.
using Rename = std::function<void(const std::filesystem::path&, const std::filesystem::path&,
                                  std::error_code&)>;

// Moves `from` to `to` as planned. A rename where it can; across file systems a copy beside `to`
// (`to` with ".part" added), renamed into place once whole, and then the old folder removed.
// Folders made on the way are 0700 and so is `to` after a move.
WebDataMove move_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                        const Rename& rename = {});

}  // namespace orvan::platform
