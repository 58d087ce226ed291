// Who listens on a loopback port. The loopback origins carry the service's grant, and any local
// user can open a listening socket there when the service is not running; the socket's owner
// tells the shell's own server from somebody else's.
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
// listening sockets as they are at the moment of the call.
struct Machine {
  std::uint32_t uid = 0;
  std::function<ListenTables()> listen_tables;
};

// This process's real uid and the kernel's listening sockets, asked afresh on every call: through
// its socket diagnostics where it answers them, else from the /proc tables.
Machine this_machine();

// The owners of the listening sockets on `port` that take connections for `host`
// ("127.0.0.1", or "localhost", which also reaches IPv6's ::1): sockets bound to that
// address, to the wildcard address or to their IPv4-mapped forms. A dual-stack socket on ::
// counts for 127.0.0.1 too, since the table does not say whether it is IPv6-only.
std::vector<std::uint32_t> listener_owners(const ListenTables& tables, std::string_view host,
                                           std::uint16_t port);

}  // namespace orvan::access
