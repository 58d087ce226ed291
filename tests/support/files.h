// File helpers for tests: whole-file reads and writes, and the log's messages.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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
