// The files the shell owns and replaces whole (settings, window state, zoom, permissions): what
// is at their place, and writing over one without ever losing what could not be read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace orvan::files {

// Larger than any file of ours: read as unreadable rather than into memory.
inline constexpr std::size_t kMaxStoredSize = 4 * 1024 * 1024;
// Our files nest a few levels; text nesting brackets deeper than this is read as unreadable,
// since writing such a value back out would recurse as deep.
inline constexpr int kMaxStoredNesting = 64;
// FILE.bad, FILE.bad.1 … FILE.bad.99; with all of them taken nothing more is kept, and so
// nothing is written.
inline constexpr int kMaxKeptAside = 100;

struct StoredText {
  enum class State { Absent, Text, Unreadable };
  State state = State::Absent;
  std::string text;    // State::Text
  std::string reason;  // State::Unreadable: the system's text, or what is there instead
};

// What is at `file` now. Never waits on a FIFO or a device: only a regular file is read.
// A file over kMaxStoredSize or nesting deeper than kMaxStoredNesting is unreadable.
StoredText read_stored(const std::filesystem::path& file);

// What `parse` (text → Result<T>) reads from `file`: none when there is no file; an error, the
// system's reason or the parser's, when there is one that cannot be read as such.
template <typename Parse,
          typename T = typename std::invoke_result_t<Parse, std::string_view>::value_type>
Result<std::optional<T>> load_stored(const std::filesystem::path& file, Parse&& parse) {
  StoredText found = read_stored(file);
  if (found.state == StoredText::State::Absent) return std::optional<T>();
  if (found.state == StoredText::State::Unreadable) return error(std::move(found.reason));
  auto parsed = parse(std::string_view(found.text));
  if (!parsed) return error(parsed.error());
  return std::optional<T>(std::move(parsed).value());
}

// Gives `file` one more name beside it that no earlier kept copy holds: FILE.bad, else the first
// free of FILE.bad.1, FILE.bad.2, … Created exclusively: nothing found under those names (a
// symlink included) is replaced or followed. A hard link where the file system allows one (it
// keeps even bytes that cannot be read), else an exclusive copy. The name, or the system's text.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& file);

// The new text of a file made over the text there now, so that what the writer does not know
// is carried through; nullopt when `current` is not a file of its kind. Called with nullopt
// when there is nothing to build on (no file, or one just kept aside).
using Compose =
    std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

struct Replaced {
  std::optional<std::filesystem::path> kept_as;  // where an unreadable file went first
  // Set when nothing was written; `keeping` says it was keeping the old file that failed.
  std::optional<std::string> failure;
  bool keeping = false;

  bool ok() const { return !failure; }
  explicit operator bool() const { return ok(); }
};

// Replaces `file` atomically with what `compose` makes of it (the folder must be there). A file
// that cannot be read, or that `compose` cannot read, is first kept aside (keep_aside); when
// that fails the file stays as it was and nothing is written.
Replaced replace_stored(const std::filesystem::path& file, const Compose& compose);

}  // namespace orvan::files
