/*
 * Converts zoom levels between the in-memory map and the JSON text of the zoom file, and works out
 * the file's path. Reading and writing share one test for whether a member is a zoom level:
 * reading takes the members that pass, and writing replaces those while carrying the others over.
 */
#include "browsing/zoom_file.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "browsing/zoom.h"
#include "core/config.h"

namespace orvan::browsing {
namespace {

using ordered_json = nlohmann::ordered_json;

Result<ordered_json> parse_object(std::string_view text) {
  auto root = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return error("JSON değil");
  if (!root.is_object()) return error("JSON nesnesi değil");
  return root;
}

// The origin and level a member gives, when it is one of ours.
std::optional<std::pair<std::string, double>> level_of(const std::string& key,
                                                       const ordered_json& level) {
  if (!level.is_number()) return std::nullopt;
  const auto origin = zoom_key(key);
  if (!origin) return std::nullopt;
  const double value = level.get<double>();
  if (!std::isfinite(value) || value < kMinZoom || value > kMaxZoom) return std::nullopt;
  return std::pair{*origin, value};
}

}  // namespace

Result<ZoomLevels> parse_zoom_levels(std::string_view text) {
  auto root = parse_object(text);
  if (!root) return error(root.error());
  ZoomLevels levels;
  // Keys in the origin's own form first: a hand-written variant never overrides them.
  for (const bool own_form : {true, false}) {
    for (const auto& [key, value] : root->items()) {
      const auto level = level_of(key, value);
      // emplace keeps an existing entry, so the first pass settles an origin before variants are
      // looked at, and among variants the first in the file wins.
      if (level && (level->first == key) == own_form) levels.emplace(level->first, level->second);
    }
  }
  return levels;
}

std::optional<std::string> zoom_file_text(const ZoomLevels& levels,
                                          const std::optional<std::string>& current) {
  ordered_json root = ordered_json::object();
  for (const auto& [origin, level] : levels) {
    if (!is_default_zoom(level)) root[origin] = level;
  }
  if (current) {
    auto was = parse_object(*current);
    if (!was) return std::nullopt;
    for (const auto& [key, value] : was->items()) {
      // A member that is a valid level but no longer in the map is dropped here, which is how a
      // zoom reset to the default disappears from the file.
      if (!level_of(key, value) && !root.contains(key)) root[key] = value;
    }
  }
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string zoom_levels_to_text(const ZoomLevels& levels) {
  // With no current text zoom_file_text() has no path to nullopt, so the result can be
  // dereferenced.
  return *zoom_file_text(levels, std::nullopt);
}

std::optional<std::filesystem::path> zoom_file_path(
    const std::optional<std::filesystem::path>& roaming_dir) {
  if (!roaming_dir || roaming_dir->empty()) return std::nullopt;
  return *roaming_dir / config::kIdentifier / kZoomFileName;
}

}  // namespace orvan::browsing
