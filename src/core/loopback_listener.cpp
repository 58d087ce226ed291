/*
 * Finds which users own the listening sockets that a connection to a loopback port could reach.
 * this_machine() supplies a callable that takes a snapshot of the listeners, and listener_owners()
 * filters such a snapshot by state, port and address. Texts and netlink answers both become
 * TcpSocket values, so one filter serves either source.
 */
#include "core/loopback_listener.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/file_io.h"
#include "core/proc_net_tcp.h"
#include "core/sock_diag.h"

namespace orvan::access {
namespace {

using Address = std::array<std::uint8_t, 16>;

constexpr Address kV4Loopback = {127, 0, 0, 1};
constexpr Address kAny = {};
constexpr Address kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr Address kMappedV4Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
constexpr Address kMappedV4Any = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};

bool takes_connections_for(const proc_net::TcpSocket& socket, bool with_ipv6_loopback) {
  if (!socket.ipv6) return socket.address == kV4Loopback || socket.address == kAny;
  return socket.address == kAny || socket.address == kMappedV4Loopback ||
         socket.address == kMappedV4Any || (with_ipv6_loopback && socket.address == kV6Loopback);
}

}  // namespace

Machine this_machine() {
  Machine machine;
  machine.uid = static_cast<std::uint32_t>(::getuid());
  machine.listen_tables = [] {
    // A missing value, not an empty list, leads to the /proc tables; a machine with no listeners
    // is still answered here.
    if (auto listeners = sock_diag::tcp_listeners()) {
      return ListenTables{{}, {}, std::move(*listeners)};
    }
    return ListenTables{
        files::read("/proc/net/tcp").value_or(""), files::read("/proc/net/tcp6").value_or(""), {}};
  };
  return machine;
}

std::vector<std::uint32_t> listener_owners(const ListenTables& tables, std::string_view host,
                                           std::uint16_t port) {
  const bool with_ipv6_loopback = host == "localhost";
  std::vector<std::uint32_t> owners;
  const auto take = [&](const proc_net::TcpSocket& socket) {
    if (socket.state != proc_net::kListen || socket.port != port) return;
    if (!takes_connections_for(socket, with_ipv6_loopback)) return;
    if (std::find(owners.begin(), owners.end(), socket.uid) == owners.end()) {
      owners.push_back(socket.uid);
    }
  };
  for (const std::string* table : {&tables.tcp, &tables.tcp6}) {
    for (const auto& socket : proc_net::parse_table(*table)) take(socket);
  }
  for (const auto& socket : tables.sockets) take(socket);
  return owners;
}

}  // namespace orvan::access
