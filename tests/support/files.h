// File helpers for tests: whole-file reads and writes, and the log's messages.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/stored_file.h"
#include "support/temp_dir.h"

namespace orvan::test_support {

namespace fs = std::filesystem;

inline std::string read_file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// The name the `index`th copy of an unreadable `file` is kept under (0: FILE.bad).
inline fs::path kept_name(const fs::path& file, int index) {
  fs::path name = file;
  name += index == 0 ? std::string(".bad") : ".bad." + std::to_string(index);
  return name;
}

// Takes every name an unreadable `file` could be kept under, so that keeping it fails (for root
// too, whom permission bits would not stop).
inline void take_every_kept_name(const fs::path& file) {
  for (int i = 0; i < files::kMaxKeptAside; ++i) write_file_text(kept_name(file, i), "earlier");
}

// The messages of the log file under `local`, without their time stamps.
inline std::vector<std::string> log_messages(const fs::path& local) {
  std::vector<std::string> messages;
  std::ifstream in(local / "dev.orvan.desktop" / "logs" / "orvan.log", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    messages.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return messages;
}

}  // namespace orvan::test_support
