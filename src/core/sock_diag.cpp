/*
 * Asks the kernel for its TCP sockets over a netlink socket, one dump per address family, and
 * turns each answer into the same TcpSocket that the /proc parser yields. tcp_sockets() opens the
 * socket and runs dump() for IPv4 and then IPv6 on it. The result is all or nothing: a failure in
 * either dump gives no list, which lets the caller fall back to the /proc tables instead of
 * judging by half an answer.
 */
#include "core/sock_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

#include "base/unique_fd.h"

namespace orvan::sock_diag {
namespace {

// Sent as one block: the body has to follow the header directly, and nlmsg_len covers both.
struct Request {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// Listeners, and the connections that may still carry data from a server: a half-open request
// (SYN_RECV) cannot, and neither request nor TIME_WAIT sockets keep an owner.
constexpr std::uint32_t kStates = 1U << TCP_LISTEN | 1U << TCP_ESTABLISHED | 1U << TCP_FIN_WAIT1 |
                                  1U << TCP_FIN_WAIT2 | 1U << TCP_CLOSE_WAIT | 1U << TCP_LAST_ACK |
                                  1U << TCP_CLOSING;

// Appends the sockets of `family`; false when the answer did not come whole from the kernel.
bool dump(int fd, std::uint8_t family, std::vector<proc_net::TcpSocket>& sockets) {
  Request request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  // The family doubles as the sequence number, so the loop below can tell this dump's messages
  // from those of another one on the same socket.
  request.header.nlmsg_seq = family;
  request.body.sdiag_family = family;
  request.body.sdiag_protocol = IPPROTO_TCP;
  // These states must include the ones loopback_port() looks for; one missing here would be seen
  // through /proc but not through netlink.
  request.body.idiag_states = kStates;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return false;
  }
  // Messages are read in place, hence the alignment. A dump may span several datagrams, so the
  // outer loop receives until NLMSG_DONE.
  alignas(nlmsghdr) std::array<char, 32768> buffer;
  for (;;) {
    sockaddr_nl from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_size);
    // Only the kernel (port 0) answers for the kernel.
    if (got <= 0 || from_size != sizeof from || from.nl_pid != 0) return false;
    auto left = static_cast<unsigned int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_seq != family) continue;
      if (message->nlmsg_type == NLMSG_DONE) return true;
      // Anything else, such as NLMSG_ERROR for a refused request, fails the dump.
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
      // The length is checked before the body is read as an inet_diag_msg.
      if (message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return false;
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      proc_net::TcpSocket socket;
      socket.ipv6 = diag->idiag_family == AF_INET6;
      // The kernel gives the address in network order already, so it is copied unchanged; for IPv4
      // the other 12 bytes stay zero, as address comparisons expect.
      std::memcpy(socket.address.data(), diag->id.idiag_src, socket.ipv6 ? 16 : 4);
      socket.port = ntohs(diag->id.idiag_sport);
      socket.state = diag->idiag_state;
      socket.uid = diag->idiag_uid;
      socket.inode = diag->idiag_inode;
      sockets.push_back(socket);
    }
  }
}

}  // namespace

std::optional<std::vector<proc_net::TcpSocket>> tcp_sockets() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.valid()) return std::nullopt;
  std::vector<proc_net::TcpSocket> sockets;
  for (std::uint8_t family : {AF_INET, AF_INET6}) {
    if (!dump(fd.get(), family, sockets)) return std::nullopt;
  }
  return sockets;
}

}  // namespace orvan::sock_diag
