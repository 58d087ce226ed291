// Which page may call which host command. The check looks only at what the host
// knows: the calling window's label and the address of that web view's top-level
// document; nothing a page says about itself counts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

// Who serves a loopback origin of the grant, for the start page before it hands the window over.
enum class LoopbackServer {
  NotLoopback,  // the address is no loopback origin of the grant
  Own,          // the user's own listener, and no other user's connection on the port
  Foreign,      // another user's listener or connection (root's too)
  Unknown,      // nobody seen listening
};

// The access check. A loopback origin carries the service's grant only for a page that the
// user's own server sent: any local user may listen on those ports while the service is not
// running. The server is judged when the main window commits the page (its listener's owner and
// inode, and no other user's connection open on the port) and again at every call, which must
// find the same listening socket: a page committed under a foreign or unknown server never gets
// the grant, and a granted page loses it for good when the listener changes (a reload commits
// anew).
class Access {
 public:
  using LogLine = std::function<void(std::string_view)>;

  Access(Machine machine, LogLine log) : machine_(std::move(machine)), log_(std::move(log)) {}

  bool operator()(std::string_view command, std::string_view window_label,
                  std::string_view page_url) const;
  // Whether the page carries the service's grant: a page of the service's origins (a loopback
  // one only as committed above) in the main window. Local pages do not.
  bool service_page(std::string_view window_label, std::string_view page_url) const;

  // The window began showing `page_url` (empty: the window is gone). Answers the hosts whose
  // pages the engine must not show again from its caches: that of a loopback page without the
  // grant, as it commits and again as the window moves on from it (by then it has loaded all
  // it asked for).
  std::vector<std::string> page_committed(std::string_view window_label, std::string_view page_url);

  LoopbackServer loopback_server(std::string_view address) const;

 private:
  struct Judged {
    LoopbackServer server = LoopbackServer::Unknown;
    std::uint32_t foreign_uid = 0;
    bool by_connection = false;  // Foreign for a connection's owner, not the listener's
    // The inodes of the listening sockets, in ascending order.
    std::vector<std::uint64_t> listeners;
  };
  // A loopback page as the main window committed it.
  struct Committed {
    std::string host;
    std::string origin;  // "host:port"
    bool granted = false;
    std::vector<std::uint64_t> listeners;
  };

  Judged judge(const std::string& host, std::uint16_t port) const;
  // Logs why `origin` is refused; each line once.
  void refused(const std::string& origin, const Judged& judged) const;
  void say_once(const std::string& line) const;

  Machine machine_;
  LogLine log_;
  mutable std::mutex committed_mutex_;
  mutable std::map<std::string, Committed, std::less<>> committed_;  // by window label
  mutable std::mutex logged_mutex_;
  mutable std::set<std::string, std::less<>> logged_;  // the lines already in the log
};

}  // namespace orvan::access
