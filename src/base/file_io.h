// Whole-file reads, complete writes and atomic replacement.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::files {

// Writes all of `bytes` to `fd`, going on after interruptions and short writes; on failure the
// system's error text.
Result<> write_all(int fd, std::string_view bytes);

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> read(const std::filesystem::path& file);

// Replaces `file` with `bytes` atomically: a temporary file in the same folder (mode 0600),
// fsync, rename over the old one. On failure the system's error text, and the old file is
// left untouched.
Result<> replace_atomically(const std::filesystem::path& file, std::string_view bytes);

// Gives `file` the second name FILE.bad (replacing an older one), whatever its bytes; the file
// keeps its first name too. A file that cannot be read cannot be copied, but it can be linked.
// On failure the system's error text.
Result<> keep_as_bad(const std::filesystem::path& file);

}  // namespace orvan::files
