// The kernel's listening TCP sockets, asked through its socket-diagnostics netlink. Unlike
// /proc/net/tcp, which walks every bucket of the connection table (milliseconds on a machine
// with much memory, however few sockets it has), the kernel then looks at listeners only.
#pragma once

#include <optional>
#include <vector>

#include "core/proc_net_tcp.h"

namespace orvan::sock_diag {

// The listening sockets of both address families, in the form the /proc table gives them;
// none when the kernel cannot be asked (no netlink, or a refused request).
std::optional<std::vector<proc_net::TcpSocket>> tcp_listeners();

}  // namespace orvan::sock_diag
