/*
 * Converts the zoom map to and from JSON text and works out the file's path; it does no reading or
 * writing itself. Both directions treat a missing origin as one at the default zoom.
 */
#include "browsing/zoom_file.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "browsing/zoom.h"
#include "core/config.h"

namespace orvan::browsing {

Result<ZoomLevels> parse_zoom_levels(std::string_view text) {
  // With exceptions off, bad syntax comes back as a discarded value, which has to be ruled out
  // before the value is used.
  const auto root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return error("JSON değil");
  if (!root.is_object()) return error("JSON nesnesi değil");
  ZoomLevels levels;
  for (const auto& [origin, level] : root.items()) {
    // Only what the shell itself would write: an origin in its own serialisation.
    if (zoom_key(origin + "/") != origin || !level.is_number()) continue;
    const double value = level.get<double>();
    // A level out of range is dropped, not clamped: 4.0 lies above 3.0, so that origin falls back
    // to the default.
    if (!std::isfinite(value) || value < kMinZoom || value > kMaxZoom) continue;
    levels.insert_or_assign(origin, value);
  }
  return levels;
}

std::string zoom_levels_to_text(const ZoomLevels& levels) {
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [origin, level] : levels) {
    if (!is_default_zoom(level)) root[origin] = level;
  }
  // The replace handler swaps invalid UTF-8 for a replacement character where dump would otherwise
  // throw.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::optional<std::filesystem::path> zoom_file_path(
    const std::optional<std::filesystem::path>& roaming_dir) {
  // An empty folder counts as none, because joining onto it would give a path relative to the
  // working directory.
  if (!roaming_dir || roaming_dir->empty()) return std::nullopt;
  return *roaming_dir / config::kIdentifier / kZoomFileName;
}

}  // namespace orvan::browsing
