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
  // `object` must be a JSON object; keys a command does not know are ignored. `window` is the
  // label of the calling page's window, as the host knows it: never anything the page says.
  explicit Args(nlohmann::json object, std::string window = {})
      : object_(std::move(object)), window_(std::move(window)) {}

  // The caller's window, for commands that act on it; empty when the host made the call.
  const std::string& window() const { return window_; }

  std::string text(std::string_view key) const;
  // Absent or null: none. Otherwise a string.
  std::optional<std::string> optional_text(std::string_view key) const;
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
  std::string window_;
};

}  // namespace orvan::host
