// Helpers of the update tests: running the fixture tools (minisign, openssl, node) and files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace orvan::update::test {

namespace fs = std::filesystem;

// Runs argv (PATH lookup), output discarded; throws unless it exits with 0.
inline void run_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    throw std::runtime_error("failed: " + line);
  }
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A minisign key pair made by Debian's minisign in `dir` (without a password).
struct MinisignKey {
  fs::path public_file;
  fs::path secret_file;

  static MinisignKey make(const fs::path& dir, const std::string& name) {
    MinisignKey key{dir / (name + ".pub"), dir / (name + ".key")};
    run_tool(
        {"minisign", "-G", "-W", "-p", key.public_file.string(), "-s", key.secret_file.string()});
    return key;
  }

  // The configured form: Base64 of the public-key file.
  std::string public_base64() const { return base64(read_file(public_file)); }

  // The signature file's text over `data`; `legacy` makes an "Ed" signature, else "ED".
  std::string sign(const fs::path& dir, const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "file:artifact") const {
    const fs::path file = dir / "to-sign";
    const fs::path sig = dir / "to-sign.minisig";
    write_file(file, data);
    std::vector<std::string> args = {"minisign", "-S",           "-s", secret_file.string(),
                                     "-m",       file.string(),  "-x", sig.string(),
                                     "-t",       trusted_comment};
    if (legacy) args.push_back("-l");
    run_tool(args);
    return read_file(sig);
  }
};

// A fixture with two key pairs, "release" (key_) and "other" (other_), in a folder of their own
// (dir_), made once per test suite: minisign takes a while.
class SigningKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test_support::ScopedTempDir>();
    key_ = std::make_unique<MinisignKey>(MinisignKey::make(dir_->path(), "release"));
    other_ = std::make_unique<MinisignKey>(MinisignKey::make(dir_->path(), "other"));
  }
  static void TearDownTestSuite() {
    other_.reset();
    key_.reset();
    dir_.reset();
  }
  static inline std::unique_ptr<test_support::ScopedTempDir> dir_;
  static inline std::unique_ptr<MinisignKey> key_;
  static inline std::unique_ptr<MinisignKey> other_;
};

}  // namespace orvan::update::test
