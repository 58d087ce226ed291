/*
 * Reads typed values by name out of a JSON object. The readers fetch a value through require, or
 * through find where it may be absent, and check its JSON type before converting, so a number sent
 * as a string is refused. Args keeps only a reference, so the object must outlive it.
 */
#include "commands/arguments.h"

#include <limits>

namespace orvan::commands {
namespace {

// Marked noreturn so that the integer readers can end in a call to it without returning a value.
[[noreturn]] void fail(std::string_view key, std::string_view expected) {
  throw ArgumentError("invalid argument `" + std::string(key) + "`: expected " +
                      std::string(expected));
}

}  // namespace

// The pointer leads into the caller's object and holds only while that object lives and is not
// changed.
const nlohmann::json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const nlohmann::json& Args::require(std::string_view key) const {
  const auto* value = find(key);
  if (!value) throw ArgumentError("missing argument `" + std::string(key) + "`");
  return *value;
}

std::string Args::text(std::string_view key) const {
  const auto& value = require(key);
  if (!value.is_string()) fail(key, "a string");
  return value.get<std::string>();
}

bool Args::boolean(std::string_view key) const {
  const auto& value = require(key);
  if (!value.is_boolean()) fail(key, "true or false");
  return value.get<bool>();
}

std::optional<std::int64_t> Args::optional_integer(std::string_view key) const {
  const auto* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  // The library's is_number_integer is true for unsigned values too; excluding them here sends
  // them to the range check below.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    // 9223372036854775807 still fits; one more falls through to the error, as does a
    // floating-point value such as 1.0.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n);
    }
  }
  fail(key, "an integer in the signed 64-bit range, or null");
}

std::uint64_t Args::unsigned_integer(std::string_view key) const {
  const auto& value = require(key);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Takes non-negative values held in signed form, so 5 passes however it is stored, while -1 is
  // refused.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  fail(key, "an unsigned integer");
}

nlohmann::json Args::any(std::string_view key) const {
  return require(key);
}

Settings Args::settings(std::string_view key) const {
  auto record = settings_from_json(require(key));
  if (!record) fail(key, "a settings record");
  return *record;
}

}  // namespace orvan::commands
