#include "update/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "update/semver.h"
#include "update/updater.h"

extern char** environ;

namespace orvan::update {
namespace {

namespace fs = std::filesystem;

std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

class ProcessRunner : public CommandRunner {
 public:
  Result<int> run(const std::vector<std::string>& args) override {
    if (args.empty() || !args[0].starts_with('/')) return error("no absolute program path");
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) return error(args[0] + ": " + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return error(system_error("waitpid"));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
};

Result<> write_private(const fs::path& file, std::string_view bytes) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return error(system_error("cannot save the update"));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(system_error("cannot save the update"));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0 || !fd.close()) return error(system_error("cannot save the update"));
  return {};
}

}  // namespace

std::unique_ptr<CommandRunner> make_process_runner() {
  return std::make_unique<ProcessRunner>();
}

Result<> start_program(const fs::path& program) {
  if (!program.is_absolute()) return error("no absolute program path");
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // A session of its own: the new version outlives this process and whatever group it ran in.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // Only the standard streams go along: not this process's display, bus or web-process
  // connections, whatever was opened without close-on-exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return error(path + ": " + std::strerror(spawned));
  return {};
}

DebInstaller::DebInstaller(std::shared_ptr<CommandRunner> runner, fs::path temp_root,
                           fs::path program)
    : runner_(std::move(runner)), temp_root_(std::move(temp_root)), program_(std::move(program)) {}

std::vector<std::string> DebInstaller::command(const std::string& package_file) {
  return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", package_file};
}

Result<fs::path> DebInstaller::install(const Update& update, std::string_view bytes) {
  std::string folder = (temp_root_ / "orvan-update-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr)
    return error(system_error("cannot create a temporary folder"));
  const auto version = parse_version(update.version);
  const fs::path file =
      fs::path(folder) / ("orvan-desktop_" + (version ? version->to_string() : "update") + ".deb");
  Result<> outcome = write_private(file, bytes);
  if (outcome) {
    const auto status = runner_->run(command(file.string()));
    if (!status) {
      outcome = Error{status.error()};
    } else if (*status == 126 || *status == 127) {
      outcome = error("the installation was not authorised");
    } else if (*status != 0) {
      outcome = error("apt-get install ended with status " + std::to_string(*status));
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (!outcome) return Error{outcome.error()};
  return program_;
}

Result<fs::path> BundleInstaller::install(const Update& update, std::string_view bytes) {
  const auto version = parse_version(update.version);
  if (!version) return error("invalid version: " + version.error());
  const std::string folder = version->to_string();
  if (auto installed = install_bundle(root_, folder, bytes, limits_); !installed) {
    return Error{installed.error()};
  }
  return root_ / folder / kBundleProgram;
}

}  // namespace orvan::update
