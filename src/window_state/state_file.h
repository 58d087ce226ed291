// The window-state file: per window label the last normal size and place and the state flags,
// read at start and written whole at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::window_state {

struct WindowRecord {
  std::uint32_t width = 0;  // inner size, physical pixels
  std::uint32_t height = 0;
  std::int32_t x = 0;  // outer frame's top-left corner, physical screen pixels
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x and y before the latest move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowRecord&) const = default;
};

using Records = std::map<std::string, WindowRecord, std::less<>>;

inline constexpr std::string_view kFileName = ".window-state.json";

// Sizes and coordinates beyond this are no screen's (X11 takes 16-bit coordinates): a file
// holding one is not ours.
inline constexpr std::int64_t kMaxExtent = 32767;

// The file's text as records; an error text naming the first fault when it is not one JSON
// object of window labels, each holding the ten members with their types and in range.
Result<Records> parse_records(std::string_view text);

// Two-space indented JSON, the ten members of each window in their fixed order. Written over
// `current` (the file's text now), what it holds beyond the records is carried through: other
// members of a window after its ten, windows without a record after the others. nullopt when
// `current` is no window-state file.
std::optional<std::string> state_file_text(const Records& records,
                                           const std::optional<std::string>& current);
std::string records_to_text(const Records& records);

// <roaming>/dev.orvan.desktop/.window-state.json; none without a roaming folder.
std::optional<std::filesystem::path> state_file_path(
    const std::optional<std::filesystem::path>& roaming_dir);

}  // namespace orvan::window_state
