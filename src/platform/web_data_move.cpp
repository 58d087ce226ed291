/*
 * Takes a folder from one place to another without overwriting what the target holds. move_folder
 * classifies both paths with folder_state, lets plan_move choose from the pair, and changes the
 * disk only when the step is Move. It tries a rename first and turns to copy_over when the two
 * places lie on different file systems.
 */
#include "platform/web_data_move.h"

#include "platform/web_folders.h"

namespace orvan::platform {

namespace fs = std::filesystem;

FolderState folder_state(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // Comes before the check of `ec`, which may be set for a missing path too; in the other order a
  // missing target could pass for NotAFolder and block the move.
  if (status.type() == fs::file_type::not_found) return FolderState::Missing;
  if (ec) return FolderState::NotAFolder;
  if (status.type() != fs::file_type::directory) return FolderState::NotAFolder;
  fs::directory_iterator entries(path, ec);
  if (ec) return FolderState::Filled;
  return entries == fs::directory_iterator() ? FolderState::Empty : FolderState::Filled;
}

MoveStep plan_move(FolderState from, FolderState to) {
  switch (from) {
    case FolderState::Missing:
    case FolderState::Empty:
      return MoveStep::Nothing;
    case FolderState::NotAFolder:
      return MoveStep::LeaveNotAFolder;
    case FolderState::Filled:
      break;
  }
  // A target that is NotAFolder counts as occupied too, so a link or file there stays untouched.
  return to == FolderState::Missing || to == FolderState::Empty ? MoveStep::Move
                                                                : MoveStep::LeaveOccupied;
}

namespace {

WebDataMove failed(const fs::path& from, const fs::path& to, const std::string& why) {
  return {from, to, MoveOutcome::Failed, why};
}

// Across file systems: the copy becomes the new place only when whole, and the old folder goes
// only after that.
WebDataMove copy_over(const fs::path& from, const fs::path& to, const Rename& rename) {
  fs::path part = to;
  // += extends the last name, so web becomes web.part in the same parent, where the later rename
  // need not cross file systems.
  part += ".part";
  std::error_code ec;
  // What an interrupted earlier copy left there is ours, and incomplete.
  fs::remove_all(part, ec);
  fs::copy(from, part, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) rename(part, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(part, ignored);
    return failed(from, to, ec.message());
  }
  WebDataMove moved{from, to, MoveOutcome::Moved, {}};
  // A failure here still reports Moved, since the data is whole in `to`. If files remain in
  // `from`, the next run finds both places filled and answers Occupied.
  fs::remove_all(from, ec);
  if (ec) moved.error = ec.message();
  return moved;
}

}  // namespace

WebDataMove move_folder(const fs::path& from, const fs::path& to, const Rename& given) {
  const Rename rename =
      given ? given : [](const fs::path& a, const fs::path& b, std::error_code& ec) {
        fs::rename(a, b, ec);
      };
  switch (plan_move(folder_state(from), folder_state(to))) {
    case MoveStep::Nothing:
      return {from, to, MoveOutcome::Nothing, {}};
    case MoveStep::LeaveOccupied:
      return {from, to, MoveOutcome::Occupied, {}};
    case MoveStep::LeaveNotAFolder:
      return {from, to, MoveOutcome::NotAFolder, {}};
    case MoveStep::Move:
      break;
  }
  // The rename needs the parent of `to` to exist.
  if (auto parent = make_private_folder(to.parent_path()); !parent) {
    return failed(from, to, parent.error());
  }
  // Over an empty folder, rename(2) replaces it; over anything else it fails.
  std::error_code ec;
  rename(from, to, ec);
  WebDataMove moved{from, to, MoveOutcome::Moved, {}};
  if (ec == std::errc::cross_device_link) {
    moved = copy_over(from, to, rename);
  } else if (ec) {
    return failed(from, to, ec.message());
  }
  // A renamed folder brings its old mode along, so `to` is narrowed to 0700 here; the result is
  // dropped because the data has already moved.
  if (moved.outcome == MoveOutcome::Moved) (void)make_private_folder(to);
  return moved;
}

}  // namespace orvan::platform
