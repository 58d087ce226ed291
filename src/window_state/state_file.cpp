/*
 * Reads window-state JSON into records and merges records back into such JSON. Reading is all or
 * nothing: the first fault found ends it, and its text climbs from the member readers through
 * parse_record to parse_records, which puts the window's label in front. Writing passes the
 * current text through that same reader first, then lays the records over it, so a member held by
 * both takes the record's value.
 */
#include "window_state/state_file.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/config.h"

namespace orvan::window_state {
namespace {

using json = nlohmann::json;

// Both bounds are inclusive. `high` must not be negative, since it is cast to unsigned for the
// first comparison.
Result<std::int64_t> integer_member(const json& window, const char* key, std::int64_t low,
                                    std::int64_t high) {
  auto it = window.find(key);
  if (it == window.end()) return error(std::string("\"") + key + "\" eksik");
  std::int64_t value = 0;
  // Non-negative numbers parse as unsigned and must be compared before the cast:
  // 18446744073709551615 would turn into -1, which is a valid x.
  if (it->is_number_unsigned()) {
    const auto raw = it->get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(high)) {
      return error(std::string("\"") + key + "\" aralık dışında");
    }
    value = static_cast<std::int64_t>(raw);
  } else if (it->is_number_integer()) {
    value = it->get<std::int64_t>();
  } else {
    // A fraction ends here even when it is whole in value: 800.0 is refused where 800 is taken.
    return error(std::string("\"") + key + "\" tam sayı değil");
  }
  if (value < low || value > high) return error(std::string("\"") + key + "\" aralık dışında");
  return value;
}

Result<bool> bool_member(const json& window, const char* key) {
  auto it = window.find(key);
  if (it == window.end()) return error(std::string("\"") + key + "\" eksik");
  if (!it->is_boolean()) return error(std::string("\"") + key + "\" mantıksal değer değil");
  return it->get<bool>();
}

Result<WindowRecord> parse_record(const json& window) {
  if (!window.is_object()) return error("nesne değil");
  WindowRecord record;
  // Members are read in the order of these tables, not of the file, so with both width and x
  // broken the error names width.
  const std::array<std::pair<const char*, std::uint32_t*>, 2> sizes{
      {{"width", &record.width}, {"height", &record.height}}};
  for (auto [key, field] : sizes) {
    // Zero is allowed, as in a record that never got a size; -1 is refused.
    auto value = integer_member(window, key, 0, kMaxExtent);
    if (!value) return error(value.error());
    *field = static_cast<std::uint32_t>(*value);
  }
  const std::array<std::pair<const char*, std::int32_t*>, 4> places{
      {{"x", &record.x}, {"y", &record.y}, {"prev_x", &record.prev_x}, {"prev_y", &record.prev_y}}};
  for (auto [key, field] : places) {
    auto value = integer_member(window, key, -kMaxExtent, kMaxExtent);
    if (!value) return error(value.error());
    *field = static_cast<std::int32_t>(*value);
  }
  const std::array<std::pair<const char*, bool*>, 4> flags{{{"maximized", &record.maximized},
                                                            {"visible", &record.visible},
                                                            {"decorated", &record.decorated},
                                                            {"fullscreen", &record.fullscreen}}};
  for (auto [key, field] : flags) {
    auto value = bool_member(window, key);
    if (!value) return error(value.error());
    *field = *value;
  }
  return record;
}

}  // namespace

Result<Records> parse_records(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value, which has to be tested
  // before anything else is asked of it.
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return error("JSON değil");
  if (!root.is_object()) return error("JSON nesnesi değil");
  Records records;
  // An empty object runs no turn and gives empty records, which is a success. Labels come sorted,
  // so of two broken windows the one first in that order is reported.
  for (const auto& [label, window] : root.items()) {
    auto record = parse_record(window);
    if (!record) return error("\"" + label + "\": " + record.error());
    records.insert_or_assign(label, *record);
  }
  return records;
}

std::optional<std::string> state_file_text(const Records& records,
                                           const std::optional<std::string>& current) {
  // The ordered type keeps members as inserted; plain json would sort them by name.
  nlohmann::ordered_json was = nlohmann::ordered_json::object();
  if (current) {
    // This check has to come before the parse below, which throws on malformed text. It also
    // proves that each window is an object, so its members can be walked further down.
    if (!parse_records(*current)) return std::nullopt;
    was = nlohmann::ordered_json::parse(*current);
  }
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, r] : records) {
    nlohmann::ordered_json window;
    window["width"] = r.width;
    window["height"] = r.height;
    window["x"] = r.x;
    window["y"] = r.y;
    window["prev_x"] = r.prev_x;
    window["prev_y"] = r.prev_y;
    window["maximized"] = r.maximized;
    window["visible"] = r.visible;
    window["decorated"] = r.decorated;
    window["fullscreen"] = r.fullscreen;
    // Members a later build keeps beside the ten stay for it.
    if (const auto kept = was.find(label); kept != was.end()) {
      for (const auto& [key, value] : kept->items()) {
        // The ten are already set, so a width of 800 in the file does not replace a record's 1024;
        // a member unknown here is appended.
        if (!window.contains(key)) window[key] = value;
      }
    }
    root[label] = std::move(window);
  }
  for (const auto& [label, window] : was.items()) {
    if (!root.contains(label)) root[label] = window;
  }
  // Labels are the application's own, but a broken UTF-8 sequence must not stop the save.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string records_to_text(const Records& records) {
  // Without a current text the one nullopt path cannot be taken, so the result can be dereferenced
  // unchecked.
  return *state_file_text(records, std::nullopt);
}

std::optional<std::filesystem::path> state_file_path(
    const std::optional<std::filesystem::path>& roaming_dir) {
  if (!roaming_dir) return std::nullopt;
  return *roaming_dir / config::kIdentifier / kFileName;
}

}  // namespace orvan::window_state
