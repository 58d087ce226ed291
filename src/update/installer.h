// Installation of a verified artifact, by kind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/bundle.h"

namespace orvan::update {

struct Update;

class Installer {
 public:
  virtual ~Installer() = default;
  // `bytes` are the artifact, already verified and of the right format. Answers the program
  // to start once this one has ended: the newly installed version.
  virtual Result<std::filesystem::path> install(const Update& update, std::string_view bytes) = 0;
};

// Starts a program (argv[0] an absolute path, no shell) and waits for its exit status. Its
// standard input is `input_fd` when one is given.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual Result<int> run(const std::vector<std::string>& argv, int input_fd = -1) = 0;
};
std::unique_ptr<CommandRunner> make_process_runner();

struct CommandOutput {
  int status = 0;
  std::string output;  // standard output, at most the asked number of bytes
};
// Runs argv (absolute program, no shell) with `environment` alone and answers what it wrote
// to its standard output.
Result<CommandOutput> run_for_output(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment,
                                     std::size_t max_output);

// Starts `program` (an absolute path, no arguments) without waiting for it: the new version,
// once this process has given up its windows and its single-instance claim.
Result<> start_program(const std::filesystem::path& program);

// "deb": the package never touches the user's files. The announced version, the signature and
// the package go as one sealed memory file (helper_input.h) to the standard input of
// `pkexec HELPER`, the helper installed with the package, which verifies them again as root
// and installs from a folder of root's. The package replaces `program` (the running
// executable's path) in place, so that path is the one to start again.
class DebInstaller : public Installer {
 public:
  struct Paths {
    std::filesystem::path pkexec;
    std::filesystem::path helper;
    std::filesystem::path program;
  };
  DebInstaller(std::shared_ptr<CommandRunner> runner, Paths paths)
      : runner_(std::move(runner)), paths_(std::move(paths)) {}
  Result<std::filesystem::path> install(const Update& update, std::string_view bytes) override;

  const Paths& paths() const { return paths_; }

 private:
  std::shared_ptr<CommandRunner> runner_;
  Paths paths_;
};

// "bundle": install_bundle into `root`; the program to start is ROOT/VERSION/bin/orvan-desktop.
class BundleInstaller : public Installer {
 public:
  explicit BundleInstaller(std::filesystem::path root, BundleLimits limits = {})
      : root_(std::move(root)), limits_(limits) {}
  Result<std::filesystem::path> install(const Update& update, std::string_view bytes) override;

 private:
  std::filesystem::path root_;
  BundleLimits limits_;
};

}  // namespace orvan::update
