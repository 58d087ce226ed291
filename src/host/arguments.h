// Named arguments of a page's command call, converted by the command surface's type rules.
// A conversion failure throws ArgumentError, which rejects the call. Args owns its values, so
// a command that answers later may keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvan::host {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // `object` must be a JSON object; keys a command does not know are ignored.
  explicit Args(nlohmann::json object) : object_(std::move(object)) {}

  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  // Absent or null: none. Otherwise an integer in the signed 64-bit range.
  std::optional<std::int64_t> optional_integer(std::string_view key) const;
  std::uint64_t unsigned_integer(std::string_view key) const;
  // Any value, null included; only an absent key is refused.
  const nlohmann::json& any(std::string_view key) const;

  // The rejection of an argument that a command converts itself.
  [[noreturn]] static void invalid(std::string_view key, std::string_view expected);

 private:
  const nlohmann::json* find(std::string_view key) const;

  nlohmann::json object_;
};

}  // namespace orvan::host
