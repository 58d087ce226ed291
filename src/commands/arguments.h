// Named arguments of a page's command call, converted by the command surface's
// type rules. A conversion failure throws ArgumentError, which rejects the call.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/settings.h"

namespace orvan::commands {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // `object` must be a JSON object; keys a command does not know are ignored.
  explicit Args(const nlohmann::json& object) : object_(object) {}

  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  // Absent or null: none. Otherwise an integer in the signed 64-bit range.
  std::optional<std::int64_t> optional_integer(std::string_view key) const;
  std::uint64_t unsigned_integer(std::string_view key) const;
  // Any value, null included; only an absent key is refused.
  nlohmann::json any(std::string_view key) const;
  Settings settings(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& require(std::string_view key) const;

  const nlohmann::json& object_;
};

}  // namespace orvan::commands
