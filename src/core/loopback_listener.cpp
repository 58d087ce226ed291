/*
 * Works out who answers at a loopback port from one snapshot of the kernel's sockets. The function
 * that this_machine() puts into Machine takes the snapshot, loopback_port() sorts its sockets into
 * listeners and owners of open connections, and listener_owners() reduces the listeners to their
 * uids. Nothing is cached here, so a result is only as fresh as the tables passed in.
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

// The kernel's TCP states of a connection that may still carry a server's data.
constexpr std::array<std::uint8_t, 6> kOpenStates = {0x01, 0x04, 0x05, 0x08, 0x09, 0x0B};

bool takes_connections_for(const proc_net::TcpSocket& socket, bool with_ipv6_loopback) {
  if (!socket.ipv6) return socket.address == kV4Loopback || socket.address == kAny;
  return socket.address == kAny || socket.address == kMappedV4Loopback ||
         socket.address == kMappedV4Any || (with_ipv6_loopback && socket.address == kV6Loopback);
}

// 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool on_loopback(const proc_net::TcpSocket& socket) {
  if (!socket.ipv6) return socket.address[0] == 127;
  if (socket.address == kV6Loopback) return true;
  // The first 12 bytes are the ::ffff: prefix, so byte 12 is the first byte of the IPv4 address.
  return std::equal(kMappedV4Any.begin(), kMappedV4Any.begin() + 12, socket.address.begin()) &&
         socket.address[12] == 127;
}

void add_once(std::vector<std::uint32_t>& owners, std::uint32_t uid) {
  if (std::find(owners.begin(), owners.end(), uid) == owners.end()) owners.push_back(uid);
}

}  // namespace

Machine this_machine() {
  Machine machine;
  machine.uid = static_cast<std::uint32_t>(::getuid());
  machine.listen_tables = [] {
    // Either `sockets` or the two texts are filled, not both, so no socket is counted twice. A
    // table that cannot be read becomes an empty text and adds no sockets.
    if (auto sockets = sock_diag::tcp_sockets()) return ListenTables{{}, {}, std::move(*sockets)};
    return ListenTables{
        files::read("/proc/net/tcp").value_or(""), files::read("/proc/net/tcp6").value_or(""), {}};
  };
  return machine;
}

LoopbackPort loopback_port(const ListenTables& tables, std::string_view host, std::uint16_t port) {
  // Any host other than exactly "localhost" is treated as 127.0.0.1.
  const bool with_ipv6_loopback = host == "localhost";
  LoopbackPort found;
  const auto take = [&](const proc_net::TcpSocket& socket) {
    if (socket.port != port) return;
    if (socket.state == proc_net::kListen) {
      if (takes_connections_for(socket, with_ipv6_loopback)) found.listeners.push_back(socket);
    } else if (std::find(kOpenStates.begin(), kOpenStates.end(), socket.state) !=
                   kOpenStates.end() &&
               on_loopback(socket)) {
      // The uid alone is kept: many connections of one user add one entry.
      add_once(found.connection_owners, socket.uid);
    }
  };
  for (const std::string* table : {&tables.tcp, &tables.tcp6}) {
    for (const auto& socket : proc_net::parse_table(*table)) take(socket);
  }
  for (const auto& socket : tables.sockets) take(socket);
  return found;
}

// Listeners owned by 1000, 0 and 1000 give {1000, 0}.
std::vector<std::uint32_t> listener_owners(const ListenTables& tables, std::string_view host,
                                           std::uint16_t port) {
  std::vector<std::uint32_t> owners;
  for (const auto& socket : loopback_port(tables, host, port).listeners) {
    add_once(owners, socket.uid);
  }
  return owners;
}

}  // namespace orvan::access
