/*
 * Turns an artifact into an installed program and answers the path to start next, either by
 * handing a package to a helper through pkexec or by unpacking a bundle. It also holds the process
 * tools for this: running a command to its exit status, capturing its output, and starting a
 * program without waiting. Commands are given as absolute paths and spawned directly, without a
 * shell. The package route passes its data through a sealed memory file that becomes the helper's
 * standard input.
 */
#include "update/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_io.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "update/helper_input.h"
#include "update/minisign.h"
#include "update/semver.h"
#include "update/updater.h"

extern char** environ;

namespace orvan::update {
namespace {

namespace fs = std::filesystem;

// The pointers refer to the strings in `texts`, which must outlive the spawn call; the closing
// null is the end mark that argv and envp need.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return os_error("waitpid");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention for a process ended by a signal: SIGKILL, number 9, gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Ties the init and destroy calls to a scope. Copying is disabled because two copies would destroy
// the same actions twice.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class ProcessRunner : public CommandRunner {
 public:
  Result<int> run(const std::vector<std::string>& args, int input_fd) override {
    if (args.empty() || !args[0].starts_with('/')) return error("no absolute program path");
    auto argv = c_strings(args);
    SpawnActions actions;
    // The duplicate on descriptor 0 does not inherit close-on-exec, so the child can read it
    // although the original closes at exec.
    if (input_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), input_fd, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    // posix_spawn returns the error number instead of setting errno, so it is passed on
    // explicitly.
    if (spawned != 0) return os_error(args[0], spawned);
    return wait_for(pid);
  }
};

// The helper's input in a memory file that nobody can change once sealed, read from its start.
Result<UniqueFd> sealed_input(std::string_view bytes) {
  UniqueFd fd(::memfd_create("orvan-update", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return os_error("cannot hand over the update");
  if (auto written = files::write_all(fd.get(), bytes); !written) return Error{written.error()};
  // Sealing comes after the write, since F_SEAL_WRITE would refuse it, and F_SEAL_SEAL fixes the
  // set of seals. The offset goes back to the start because the child's duplicate shares it and
  // would otherwise begin reading at the end.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
          0 ||
      ::lseek(fd.get(), 0, SEEK_SET) != 0) {
    return os_error("cannot hand over the update");
  }
  return fd;
}

}  // namespace

std::unique_ptr<CommandRunner> make_process_runner() {
  return std::make_unique<ProcessRunner>();
}

// Reads the output to its end before waiting for the exit status. In the other order, a child that
// fills the pipe would block on writing while this process waits for it to end.
Result<CommandOutput> run_for_output(const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment,
                                     std::size_t max_output) {
  if (args.empty() || !args[0].starts_with('/')) return error("no absolute program path");
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return os_error("pipe");
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  auto argv = c_strings(args);
  auto envp = c_strings(environment);
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
  // Closes this process's copy of the write end; while it stayed open, the read loop would never
  // see the end of the output.
  write_end = UniqueFd();
  if (spawned != 0) return os_error(args[0], spawned);
  CommandOutput outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // With a limit of 100 and 90 bytes kept, the room is 10, so a read of 64 adds only 10. Later
    // reads add nothing, but the loop goes on emptying the pipe so that the child can finish.
    const std::size_t room = max_output - std::min(max_output, outcome.output.size());
    outcome.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
  auto status = wait_for(pid);
  if (!status) return Error{status.error()};
  outcome.status = *status;
  return outcome;
}

// Returns as soon as the program is spawned. Its exit status is never collected here, as the
// caller is expected to end soon.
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
  SpawnActions actions;
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), actions.get(), &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return os_error(path, spawned);
  return {};
}

// Sends the version in the parser's own spelling and the signature as decoded text, the forms the
// helper's input calls for. A version that does not parse or a signature that does not decode
// fails before any process starts.
Result<fs::path> DebInstaller::install(const Update& update, std::string_view bytes) {
  const auto version = parse_version(update.version);
  if (!version) return error("invalid version: " + version.error());
  const auto signature = minisign::decode_base64(update.signature);
  if (!signature) return error("the signature cannot be decoded");
  const std::string canonical = version->to_string();
  auto input = sealed_input(write_helper_input({canonical, *signature, bytes}));
  if (!input) return Error{input.error()};
  // Blocks until the helper has ended, and `input` keeps the memory file open for that time.
  const auto status = runner_->run({paths_.pkexec.string(), paths_.helper.string()}, input->get());
  if (!status) return Error{status.error()};
  // pkexec uses 126 when the user dismisses the dialog and 127 when authorisation is not obtained,
  // so both are told apart from the helper's other failures.
  if (*status == 126 || *status == 127) return error("the installation was not authorised");
  if (*status != 0) {
    return error("the installation helper ended with status " + std::to_string(*status));
  }
  return paths_.program;
}

// Names the folder after the parsed version, not the raw text of the update, and builds the
// returned path from the same name: version 1.4.0 is installed under root_/1.4.0, and the program
// is looked up inside it.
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
