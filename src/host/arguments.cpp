/*
 * Reads typed values out of a call's JSON object, throwing ArgumentError for a missing key or a
 * wrong type. Required readers go through any(), so a null reaches their type check and fails
 * there, while the optional ones use find() and take null as absent. Nothing is coerced: the
 * string "5" is not an integer.
 */
#include "host/arguments.h"

#include <limits>

namespace orvan::host {

void Args::invalid(std::string_view key, std::string_view expected) {
  throw ArgumentError("invalid argument `" + std::string(key) + "`: expected " +
                      std::string(expected));
}

// The pointer refers into object_, so it is good only while this Args lives.
const nlohmann::json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const nlohmann::json& Args::any(std::string_view key) const {
  const auto* value = find(key);
  if (!value) throw ArgumentError("missing argument `" + std::string(key) + "`");
  return *value;
}

std::string Args::text(std::string_view key) const {
  const auto& value = any(key);
  if (!value.is_string()) invalid(key, "a string");
  return value.get<std::string>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const auto* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) invalid(key, "a string, or null");
  return value->get<std::string>();
}

bool Args::boolean(std::string_view key) const {
  const auto& value = any(key);
  if (!value.is_boolean()) invalid(key, "true or false");
  return value.get<bool>();
}

std::optional<std::int64_t> Args::optional_integer(std::string_view key) const {
  const auto* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  // is_number_integer() is true for unsigned values too; they are left to the range check below.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    // Parsed non-negative integers are stored as unsigned: 5 returns here, 9223372036854775808
    // falls through to invalid().
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n);
    }
  }
  invalid(key, "an integer in the signed 64-bit range, or null");
}

std::uint64_t Args::unsigned_integer(std::string_view key) const {
  const auto& value = any(key);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Only signed values get this far, such as a C++ int stored in the object; -1 goes on to
  // invalid().
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  invalid(key, "an unsigned integer");
}

}  // namespace orvan::host
