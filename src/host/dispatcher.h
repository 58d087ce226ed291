// The command surface: exact name lookup, the access check, argument extraction
// and the answer as JSON.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "host/registries.h"
#include "platform/page_call.h"

namespace orvan::host {

using AccessCheck = std::function<bool(std::string_view command, std::string_view label,
                                       std::string_view page_url)>;

class Dispatcher {
 public:
  Dispatcher(const CommandTable& commands, AccessCheck access)
      : commands_(commands), access_(std::move(access)) {}

  // Answers through `reply`, now or, for an asynchronous command, later.
  void dispatch(const platform::Invocation& call,
                const std::shared_ptr<platform::InvokeReply>& reply) const;

 private:
  const CommandTable& commands_;
  AccessCheck access_;
};

}  // namespace orvan::host
