/*
 * Keeps two installations from running together, with a flag inside the process and a file lock
 * between processes. Both refuse at once with the same busy text.
 */
#include "update/install_gate.h"

#include <fcntl.h>
#include <sys/file.h>

#include "base/os_error.h"

namespace orvan::update {

Result<std::filesystem::path> InstallGate::run(
    const std::function<Result<std::filesystem::path>()>& install) {
  {
    // The mutex guards only the flag and is released before the installation starts; otherwise a
    // second caller would wait.
    std::lock_guard lock(mutex_);
    if (busy_) return error(std::string(kInstallBusy));
    busy_ = true;
  }
  // Clears the flag on every way out, exceptions included. It is created after the busy test, so a
  // refused caller cannot clear the running installation's flag.
  struct Leave {
    InstallGate& gate;
    ~Leave() {
      std::lock_guard lock(gate.mutex_);
      gate.busy_ = false;
    }
  } leave{*this};
  return install();
}

Result<UniqueFd> lock_installation(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return os_error("cannot open " + file.string());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return error(std::string(kInstallBusy));
    return os_error("cannot lock " + file.string());
  }
  return fd;
}

}  // namespace orvan::update
