// Who serves a loopback port. The loopback origins carry the service's grant, and any local
// user can open a listening socket there when the service is not running; the socket's owner
// tells the shell's own server from somebody else's, and its inode tells one socket from the
// next one on the same port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/proc_net_tcp.h"

namespace orvan::access {

// The texts of /proc/net/tcp and /proc/net/tcp6 (empty where one cannot be read), and
// sockets the kernel told of otherwise; all of them count.
struct ListenTables {
  std::string tcp;
  std::string tcp6;
  std::vector<proc_net::TcpSocket> sockets;
};

// What the access check learns about the machine: the user running the shell, and the
// listening and connected sockets as they are at the moment of the call.
struct Machine {
  std::uint32_t uid = 0;
  std::function<ListenTables()> listen_tables;
};

// This process's real uid and the kernel's sockets, asked afresh on every call: through its
// socket diagnostics where it answers them, else from the /proc tables.
Machine this_machine();

// What answers at a loopback `host`:`port`.
struct LoopbackPort {
  // The listening sockets that take connections for the host ("127.0.0.1", or "localhost",
  // which also reaches IPv6's ::1): sockets bound to that address, to the wildcard address or
  // to their IPv4-mapped forms. A dual-stack socket on :: counts for 127.0.0.1 too, since the
  // table does not say whether it is IPv6-only. In the order the tables give them.
  std::vector<proc_net::TcpSocket> listeners;
  // The owners of the open connections whose local end is the port on a loopback address: an
  // accepted connection keeps its listener's owner after that listener closed, and a client
  // may still be talking to it over a kept-alive connection. Each owner once.
  std::vector<std::uint32_t> connection_owners;
};

LoopbackPort loopback_port(const ListenTables& tables, std::string_view host, std::uint16_t port);

// The owners of `loopback_port`'s listeners, each once, in the order the tables give them.
std::vector<std::uint32_t> listener_owners(const ListenTables& tables, std::string_view host,
                                           std::uint16_t port);

}  // namespace orvan::access
