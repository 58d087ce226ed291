// The zoom file: per service origin the zoom level the user chose, beside the settings.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::browsing {

using ZoomLevels = std::map<std::string, double, std::less<>>;

inline constexpr std::string_view kZoomFileName = "zoom.json";

// An error text when the text is not one JSON object. A member counts when its key is a web
// address (taken as its origin: "https://A.example:443/x" counts as "https://a.example") and
// its level lies within the bounds; of two keys naming one origin, the one in the origin's own
// form wins, else the first. Other members are no level of ours (see zoom_file_text).
Result<ZoomLevels> parse_zoom_levels(std::string_view text);

// Two-space indented JSON object, by origin; levels at the default are left out. Written over
// `current` (the file's text now), the members that are no level of ours are carried through
// after them as they were; nullopt when `current` is not one JSON object.
std::optional<std::string> zoom_file_text(const ZoomLevels& levels,
                                          const std::optional<std::string>& current);
std::string zoom_levels_to_text(const ZoomLevels& levels);

// <roaming>/dev.orvan.desktop/zoom.json; none without a roaming folder.
std::optional<std::filesystem::path> zoom_file_path(
    const std::optional<std::filesystem::path>& roaming_dir);

}  // namespace orvan::browsing
