// The application's plain-text log in the local application-data folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::applog {

// Appends "<seconds since the epoch> <message>\n" to
// <local_app_data>/dev.orvan.desktop/logs/orvan.log, first restarting the file when it has
// grown past 1,000,000 bytes. The line goes out in one write, so lines from concurrent
// threads and processes never mix. Every failure is ignored.
void append_log(const std::optional<std::filesystem::path>& local_app_data,
                std::string_view message) noexcept;

// The first `n` Unicode scalar values of `utf8`, never cutting a character in two. Each byte
// that does not begin a valid UTF-8 sequence counts as one unit of its own.
std::string first_scalars(std::string_view utf8, std::size_t n);

}  // namespace orvan::applog
