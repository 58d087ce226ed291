/*
 * Works out the session's paths without touching the disk, and creates folders and files that only
 * their owner can open. The mode is set again after creation because mkdir and open apply theirs
 * only to new entries.
 */
#include "platform/web_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/unique_fd.h"

namespace orvan::platform {

namespace fs = std::filesystem;

WebFolders web_folders(const fs::path& data_home, const fs::path& cache_home,
                       std::string_view app_id, std::string_view program_name) {
  WebFolders folders;
  folders.data = data_home / app_id / "web";
  folders.cache = cache_home / app_id / "web";
  folders.cookies = folders.data / "cookies.sqlite";
  folders.earlier_data = data_home / program_name;
  folders.earlier_cache = cache_home / program_name;
  return folders;
}

Result<> make_private_folder(const fs::path& dir) {
  fs::path on_the_way;
  for (const auto& part : dir) {
    on_the_way /= part;
    // For /a/b/c this tries /, /a, /a/b and /a/b/c in turn; EEXIST just means that level is
    // already there.
    if (::mkdir(on_the_way.c_str(), 0700) != 0 && errno != EEXIST) {
      return os_error(on_the_way.string());
    }
  }
  if (::chmod(dir.c_str(), 0700) != 0) return os_error(dir.string());
  return {};
}

Result<> make_private_file(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return os_error(file.string());
  // Works on the open descriptor, so the mode goes to the very file that was opened, even if the
  // name changes meanwhile.
  if (::fchmod(fd.get(), 0600) != 0) return os_error(file.string());
  return {};
}

}  // namespace orvan::platform
