/*
 * Compares what sock_diag::tcp_sockets reports with real sockets that the test opens on the
 * loopback addresses, once for IPv4 and once for IPv6. Each test binds a listener on a port the
 * kernel picks, in some cases connects a client, and then looks for that port in the snapshot. The
 * expected address, port, owner and inode come from the test's own descriptors and process.
 * Descriptors must stay open until the snapshot has been taken, which is why they are held in
 * named locals. The last test asks the same through the access check.
 */
#include "core/sock_diag.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "core/loopback_listener.h"

namespace orvan {
namespace {

using Address = std::array<std::uint8_t, 16>;

// The four IPv4 bytes come first and the rest are zero, the layout in which TcpSocket holds an
// address.
constexpr Address kV4Loopback = {127, 0, 0, 1};
constexpr Address kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

struct Family {
  std::string_view name;
  int family;
  Address address;
};

// Lets GoogleTest name the family in a failure message.
void PrintTo(const Family& f, std::ostream* os) {
  *os << f.name;
}

const Family kFamilies[] = {{"IPv4 127.0.0.1", AF_INET, kV4Loopback},
                            {"IPv6 ::1", AF_INET6, kV6Loopback}};

// A TCP socket bound to the family's loopback address on a port of the kernel's choice.
struct BoundSocket {
  UniqueFd fd;
  // In host byte order, as TcpSocket has it.
  std::uint16_t port = 0;
  // Large enough for either family. It starts zeroed, so the port is 0 when bind is called, and
  // that makes the kernel choose a free one.
  sockaddr_storage address{};
  socklen_t size = 0;
};

// Fills in the loopback address, binds, optionally listens, and then reads the address back to
// learn the port. With `listening` false the socket holds a port but accepts nothing, which the
// tests use as a counterexample.
BoundSocket bind_loopback(const Family& family, bool listening) {
  BoundSocket bound{UniqueFd(::socket(family.family, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  if (family.family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(bound.address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound.size = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(bound.address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    bound.size = sizeof v6;
  }
  auto* address = reinterpret_cast<sockaddr*>(&bound.address);
  // EXPECT and not ASSERT, since GoogleTest's fatal assertions need a function returning void.
  EXPECT_EQ(::bind(bound.fd.get(), address, bound.size), 0) << std::strerror(errno);
  if (listening) {
    EXPECT_EQ(::listen(bound.fd.get(), 1), 0);
  }
  // Overwrites the stored address with the bound one, now including the port, so connect_to can
  // use it unchanged. The size is read as the buffer's room and written back as the length used.
  EXPECT_EQ(::getsockname(bound.fd.get(), address, &bound.size), 0);
  bound.port = family.family == AF_INET
                   ? ntohs(reinterpret_cast<sockaddr_in&>(bound.address).sin_port)
                   : ntohs(reinterpret_cast<sockaddr_in6&>(bound.address).sin6_port);
  return bound;
}

// The number fstat gives for a socket's descriptor is the inode by which the kernel lists that
// socket, so it ties a reported row to one exact descriptor.
std::uint64_t inode_of(const UniqueFd& fd) {
  struct stat status {};
  EXPECT_EQ(::fstat(fd.get(), &status), 0);
  return status.st_ino;
}

// A client connected to `listener`; invalid when the connection failed.
UniqueFd connect_to(const Family& family, const BoundSocket& listener) {
  UniqueFd client(::socket(family.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Returns once the kernel has put the connection in the listener's backlog, so a single thread
  // can connect first and accept later without blocking itself.
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&listener.address),
                listener.size) != 0) {
    return UniqueFd();
  }
  return client;
}

class SockDiag : public testing::TestWithParam<Family> {};

TEST_P(SockDiag, TellsOfListenersWithAddressPortOwnerAndInode) {
  const Family& family = GetParam();
  const BoundSocket listener = bind_loopback(family, true);
  const BoundSocket bound_only = bind_loopback(family, false);
  const auto sockets = sock_diag::tcp_sockets();
  ASSERT_TRUE(sockets.has_value());
  // Searches by port alone; the full comparison afterwards checks the address and the family.
  const auto on = [&](std::uint16_t port) {
    return std::ranges::find_if(*sockets, [port](const auto& s) { return s.port == port; });
  };
  const auto found = on(listener.port);
  ASSERT_NE(found, sockets->end());
  proc_net::TcpSocket expected;
  expected.address = family.address;
  expected.ipv6 = family.family == AF_INET6;
  expected.port = listener.port;
  expected.state = proc_net::kListen;
  expected.uid = static_cast<std::uint32_t>(::getuid());
  expected.inode = inode_of(listener.fd);
  // Compares the whole socket, so a field filled wrongly fails here even though the port matched.
  EXPECT_EQ(*found, expected);
  // A socket that is bound but not listening must not be reported.
  EXPECT_EQ(on(bound_only.port), sockets->end());
}

TEST_P(SockDiag, TellsOfAnAcceptedConnectionOnTheListenersPort) {
  const Family& family = GetParam();
  const BoundSocket listener = bind_loopback(family, true);
  const UniqueFd client = connect_to(family, listener);
  ASSERT_TRUE(client.valid());
  // Accepted before the snapshot, so the server's end has a descriptor whose inode can be compared
  // below.
  const UniqueFd accepted(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(accepted.valid());
  const auto sockets = sock_diag::tcp_sockets();
  ASSERT_TRUE(sockets.has_value());
  // The accepted socket shares the listener's local port, so the state has to tell the two apart.
  // The client's end has a port of its own and does not match.
  const auto connection = std::ranges::find_if(*sockets, [&](const auto& s) {
    return s.port == listener.port && s.state != proc_net::kListen;
  });
  ASSERT_NE(connection, sockets->end());
  EXPECT_EQ(connection->state, 0x01);  // established
  EXPECT_EQ(connection->address, family.address);
  EXPECT_EQ(connection->inode, inode_of(accepted));
}

// What the access check reads on this machine: the listener and the accepted connection, both
// the user's own.
TEST_P(SockDiag, IsWhatTheAccessCheckReadsOnThisMachine) {
  const Family& family = GetParam();
  const BoundSocket listener = bind_loopback(family, true);
  const UniqueFd client = connect_to(family, listener);
  ASSERT_TRUE(client.valid());
  const auto machine = access::this_machine();
  const auto port = access::loopback_port(machine.listen_tables(), "localhost", listener.port);
  // Fatal, since the next lines index the first listener. Asking for "localhost" has to find the
  // listener in either family.
  ASSERT_EQ(port.listeners.size(), 1u);
  EXPECT_EQ(port.listeners[0].uid, machine.uid);
  EXPECT_EQ(port.listeners[0].inode, inode_of(listener.fd));
  EXPECT_EQ(port.connection_owners, std::vector<std::uint32_t>{machine.uid});
  // 127.0.0.1 never reaches a socket on ::1.
  EXPECT_EQ(access::listener_owners(machine.listen_tables(), "127.0.0.1", listener.port).size(),
            family.family == AF_INET ? 1u : 0u);
}

// Runs each SockDiag test once for IPv4 and once for IPv6.
INSTANTIATE_TEST_SUITE_P(LoopbackFamilies, SockDiag, testing::ValuesIn(kFamilies));

}  // namespace
}  // namespace orvan
