// The kernel's TCP sockets of the states the loopback check needs, asked through its
// socket-diagnostics netlink: unlike /proc/net/tcp, which prints every socket of the machine
// (TIME_WAIT ones included), the kernel then skips the states not asked for.
#pragma once

#include <optional>
#include <vector>

#include "core/proc_net_tcp.h"

namespace orvan::sock_diag {

// The listening sockets and the open connections of both address families, in the form the /proc
// table gives them; none when the kernel cannot be asked (no netlink, or a refused request).
std::optional<std::vector<proc_net::TcpSocket>> tcp_sockets();

}  // namespace orvan::sock_diag
