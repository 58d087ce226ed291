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

// An error text when the text is not one JSON object. Members that are not an origin with a
// level within the bounds are left out; the rest is kept.
Result<ZoomLevels> parse_zoom_levels(std::string_view text);

// Two-space indented JSON object, by origin; levels at the default are left out.
std::string zoom_levels_to_text(const ZoomLevels& levels);

// <roaming>/dev.orvan.desktop/zoom.json; none without a roaming folder.
std::optional<std::filesystem::path> zoom_file_path(
    const std::optional<std::filesystem::path>& roaming_dir);

}  // namespace orvan::browsing
