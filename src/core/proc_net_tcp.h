// The kernel's table of TCP sockets as /proc/net/tcp and /proc/net/tcp6 print it, one socket
// a line:
//
//   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  ...
//    0: 0100007F:BC30 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0  ...
//
// An address is printed as 32-bit words (one for IPv4, four for IPv6), each word the bytes of
// the network-order address read as a number of the machine's byte order; ports and the state
// are plain hex numbers, the uid and the inode decimal.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvan::proc_net {

struct TcpSocket {
  // Network byte order; an IPv4 address fills the first four bytes, the rest stay zero.
  std::array<std::uint8_t, 16> address{};
  bool ipv6 = false;
  std::uint16_t port = 0;
  std::uint8_t state = 0;
  std::uint32_t uid = 0;
  // The socket's inode: which socket it is while it lives (0: not told, or an orphan).
  std::uint64_t inode = 0;

  bool operator==(const TcpSocket&) const = default;
};

// The kernel's TCP_LISTEN.
inline constexpr std::uint8_t kListen = 0x0A;

// One line of the table; none for the header line and for anything malformed. `order`: the
// byte order of the machine that printed it.
std::optional<TcpSocket> parse_line(std::string_view line, std::endian order = std::endian::native);

// Every socket line of a whole table; the header and malformed lines are skipped.
std::vector<TcpSocket> parse_table(std::string_view text, std::endian order = std::endian::native);

}  // namespace orvan::proc_net
