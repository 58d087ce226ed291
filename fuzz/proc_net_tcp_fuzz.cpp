// The reader of the kernel's TCP socket table (/proc/net/tcp, /proc/net/tcp6).
//
// Invariants: a whole table reads as its lines read one by one; an accepted line keeps an IPv4
// address in its first four bytes; a socket written back as the kernel prints it, in either
// byte order, reads as the same socket.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/proc_net_tcp.h"
#include "fuzz_input.h"

namespace {

using orvan::proc_net::TcpSocket;

std::string describe(const TcpSocket& s) {
  std::string text = s.ipv6 ? "v6" : "v4";
  for (auto b : s.address) text += " " + std::to_string(b);
  return text + " port " + std::to_string(s.port) + " state " + std::to_string(s.state) + " uid " +
         std::to_string(s.uid) + " inode " + std::to_string(s.inode);
}

// The line the kernel would print for `s` on a machine of byte order `order`.
std::string kernel_line(const TcpSocket& s, std::endian order) {
  std::string address;
  for (std::size_t word = 0; word < (s.ipv6 ? 4u : 1u); ++word) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t shift = order == std::endian::little ? 8 * i : 8 * (3 - i);
      value |= std::uint32_t{s.address[word * 4 + i]} << shift;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", value);
    address += hex;
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "%4d: %s:%04X %s:0000 %02X 00000000:00000000 00:00000000 00000000 %5u 0 %llu 1", 7,
                address.c_str(), s.port, std::string(address.size(), '0').c_str(), s.state, s.uid,
                static_cast<unsigned long long>(s.inode));
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto order = size % 2 ? std::endian::big : std::endian::little;

  std::vector<TcpSocket> by_line;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const auto socket = orvan::proc_net::parse_line(line, order);
    if (!socket) continue;
    by_line.push_back(*socket);
    if (!socket->ipv6) {
      for (std::size_t i = 4; i < 16; ++i) {
        if (socket->address[i] != 0) orvan::fuzz::violated("IPv4 uses four bytes", line, "");
      }
    }
    for (auto written_order : {std::endian::little, std::endian::big}) {
      const std::string written = kernel_line(*socket, written_order);
      const auto again = orvan::proc_net::parse_line(written, written_order);
      if (!again) orvan::fuzz::violated("a written socket reads again", written, line);
      if (!(*again == *socket)) {
        orvan::fuzz::violated("a written socket reads as itself", describe(*socket),
                              describe(*again));
      }
    }
  }
  const auto table = orvan::proc_net::parse_table(text, order);
  if (table != by_line) {
    orvan::fuzz::violated("a table reads as its lines", std::to_string(table.size()),
                          std::to_string(by_line.size()));
  }
  return 0;
}
