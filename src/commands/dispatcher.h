// The command surface: exact name lookup, the access check, argument extraction
// and the answer as JSON.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/arguments.h"
#include "platform/platform.h"

namespace orvan::commands {

// A command's own failure; the page sees `message` as the rejection text.
struct CommandError {
  std::string message;
};

// Answers synchronously: returns the JSON answer or throws CommandError.
using Command = std::function<nlohmann::ordered_json(const Args&)>;
// Answers later through the reply (work that must not block the UI thread).
using AsyncCommand = std::function<void(const Args&, std::shared_ptr<platform::InvokeReply>)>;

using AccessCheck = std::function<bool(std::string_view command, std::string_view label,
                                       std::string_view page_url)>;

class Dispatcher {
 public:
  explicit Dispatcher(AccessCheck access) : access_(std::move(access)) {}

  void add(std::string name, Command command);
  void add_async(std::string name, AsyncCommand command);
  bool has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

  void dispatch(const platform::Invocation& call,
                const std::shared_ptr<platform::InvokeReply>& reply) const;

 private:
  AccessCheck access_;
  std::map<std::string, AsyncCommand, std::less<>> commands_;
};

}  // namespace orvan::commands
