// Which page may call which host command. The check looks only at what the host
// knows: the calling window's label and the address of that web view's top-level
// document; nothing a page says about itself counts.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/loopback_listener.h"

namespace orvan::access {

// The commands that service pages in the main window may call. The local grant covers
// every command.
std::span<const std::string_view> remote_commands();

// The remote grant's origin patterns (url::OriginPattern syntax).
std::vector<std::string> remote_origin_patterns();

bool is_local_page(std::string_view page_url);
bool is_remote_page(std::string_view page_url);

// The access check. A loopback origin carries the service's grant only while the socket that
// listens there belongs to the user running the shell (or to root): any local user may listen
// on those ports while the service is not running. The owner is looked up on every call from
// such a page, so a listener that changes hands is seen at the next call.
class Access {
 public:
  using LogLine = std::function<void(std::string_view)>;

  Access(Machine machine, LogLine log) : machine_(std::move(machine)), log_(std::move(log)) {}

  bool operator()(std::string_view command, std::string_view window_label,
                  std::string_view page_url) const;
  // Whether the page carries the service's grant: a page of the service's origins (a loopback
  // one only with the user's own listener) in the main window. Local pages do not.
  bool service_page(std::string_view window_label, std::string_view page_url) const;

 private:
  // Whether the server at the loopback `host`:`port` is the user's own; says once per origin
  // and owner why not.
  bool own_listener(const std::string& host, std::uint16_t port) const;

  Machine machine_;
  LogLine log_;
  mutable std::mutex logged_mutex_;
  // Origin and owner of each refusal already in the log (owner none: nobody listened).
  mutable std::set<std::pair<std::string, std::int64_t>> logged_;
};

}  // namespace orvan::access
