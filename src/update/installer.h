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

// Starts a program (argv[0] an absolute path, no shell) and waits for its exit status.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual Result<int> run(const std::vector<std::string>& argv) = 0;
};
std::unique_ptr<CommandRunner> make_process_runner();

// Starts `program` (an absolute path, no arguments) without waiting for it: the new version,
// once this process has given up its windows and its single-instance claim.
Result<> start_program(const std::filesystem::path& program);

// "deb": the package is saved (mode 0600) in a private temporary folder (0700) under
// `temp_root` and handed to `pkexec apt-get install -y FILE`; the folder is removed afterwards.
// The package replaces `program` (the running executable's path) in place, so that path is the
// one to start again.
class DebInstaller : public Installer {
 public:
  DebInstaller(std::shared_ptr<CommandRunner> runner, std::filesystem::path temp_root,
               std::filesystem::path program);
  Result<std::filesystem::path> install(const Update& update, std::string_view bytes) override;

  static std::vector<std::string> command(const std::string& package_file);
  const std::filesystem::path& program() const { return program_; }

 private:
  std::shared_ptr<CommandRunner> runner_;
  std::filesystem::path temp_root_;
  std::filesystem::path program_;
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
