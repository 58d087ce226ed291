/*
 * Checks the list of listening TCP sockets against real sockets that this process opens on
 * 127.0.0.1. One test looks up a listening socket and a merely bound one by port, and expects only
 * the first to be there. The other asks the access check who owns a listener's port and expects
 * this user alone.
 */
#include "core/sock_diag.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "core/loopback_listener.h"

namespace orvan {
namespace {

// A TCP socket bound to 127.0.0.1 on a port of the kernel's choice, listening when asked.
struct BoundSocket {
  // Has to stay open while the list is read, since closing the socket ends the listener and frees
  // its port.
  UniqueFd fd;
  std::uint16_t port = 0;
};

BoundSocket bind_loopback(bool listening) {
  BoundSocket bound{UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  sockaddr_in address{};
  // The port stays zero, which asks the kernel for a free one; getsockname reads the choice back
  // after bind, in network byte order.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(bound.fd.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  if (listening) {
    EXPECT_EQ(::listen(bound.fd.get(), 1), 0);
  }
  EXPECT_EQ(::getsockname(bound.fd.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  bound.port = ntohs(address.sin_port);
  return bound;
}

TEST(SockDiag, TellsOfListenersWithAddressPortAndOwnerOnly) {
  const BoundSocket listener = bind_loopback(true);
  const BoundSocket bound_only = bind_loopback(false);
  const auto sockets = sock_diag::tcp_listeners();
  ASSERT_TRUE(sockets.has_value());
  const auto on = [&](std::uint16_t port) {
    return std::ranges::find_if(*sockets, [port](const auto& s) { return s.port == port; });
  };
  const auto found = on(listener.port);
  ASSERT_NE(found, sockets->end());
  proc_net::TcpSocket expected;
  expected.address = {127, 0, 0, 1};
  expected.port = listener.port;
  expected.state = proc_net::kListen;
  expected.uid = static_cast<std::uint32_t>(::getuid());
  EXPECT_EQ(*found, expected);
  EXPECT_EQ(on(bound_only.port), sockets->end());
}

TEST(SockDiag, IsWhatTheAccessCheckReadsOnThisMachine) {
  const BoundSocket listener = bind_loopback(true);
  const auto machine = access::this_machine();
  const auto owners = access::listener_owners(machine.listen_tables(), "127.0.0.1", listener.port);
  EXPECT_EQ(owners, std::vector<std::uint32_t>{machine.uid});
}

}  // namespace
}  // namespace orvan
