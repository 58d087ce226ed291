// One running instance per user: later copies hand their message to it and end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvan::platform {

struct SingleInstanceOptions {
  std::string identifier;  // names the rendezvous (lock and channel)
  std::uint32_t tag = 0;   // marks a hand-over message; others are dropped
  std::string message;     // what this copy hands over when another instance runs
};

// The running instance's end of the hand-over.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Called on the UI thread with each later copy's message.
  virtual void set_message_handler(std::function<void(std::string message)> handler) = 0;
};

}  // namespace orvan::platform
