// Whole-file reads, complete writes and atomic replacement.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::files {

// Writes all of `bytes` to `fd`, going on after interruptions and short writes; on failure the
// system's error text.
Result<> write_all(int fd, std::string_view bytes);

// Everything up to the end of `fd`; nullopt when reading fails or it holds more than `limit`.
std::optional<std::string> read_all(int fd, std::size_t limit = std::string().max_size());

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> read(const std::filesystem::path& file);

// Replaces `file` with `bytes` atomically: a temporary file in the same folder (mode 0600),
// fsync, rename over the old one. On failure the system's error text, and the old file is
// left untouched.
Result<> replace_atomically(const std::filesystem::path& file, std::string_view bytes);

// Makes a change to `folder`'s names durable; where the file system does not allow it, nothing.
void sync_folder(const std::filesystem::path& folder);

}  // namespace orvan::files
