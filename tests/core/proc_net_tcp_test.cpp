/*
 * Checks the parser that turns the kernel's text listing of TCP sockets into TcpSocket values,
 * without touching the machine's own sockets. The parameterised test feeds parse_line one literal
 * line together with the byte order of the machine that printed it, and compares the whole result
 * with an expected socket or with nullopt. A separate test then hands parse_table a multi-line
 * text, to see that bad lines drop out without disturbing the order of the good ones. The cases
 * are plain constants, so the tests share no changing state and can run in any order.
 */
#include "core/proc_net_tcp.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include <gtest/gtest.h>

namespace orvan::proc_net {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

// Builds an expected socket. An IPv4 address fills the first four bytes and leaves the other
// twelve zero, so {127, 0, 0, 1} with ipv6 false differs from the IPv4-mapped form, which has ff
// ff at bytes 10 and 11 and ipv6 true. The inode defaults to 0, the value expected when a line
// ends before that column.
TcpSocket socket_of(Bytes address, bool ipv6, std::uint16_t port, std::uint8_t state,
                    std::uint32_t uid, std::uint64_t inode = 0) {
  return TcpSocket{address, ipv6, port, state, uid, inode};
}

void PrintTo(const TcpSocket& s, std::ostream* os) {
  *os << (s.ipv6 ? "v6 " : "v4 ");
  // The cast matters: a std::uint8_t streams as a character, so 127 would come out as a control
  // code. Sixteen numbers are written even for IPv4, the last twelve being zeros.
  for (auto b : s.address) *os << int(b) << '.';
  *os << " port " << s.port << " state " << int(s.state) << " uid " << s.uid << " inode "
      << s.inode;
}

// One line and what it must parse to. The uid is the last column a line must have; timeout and
// inode may be missing, but an inode that is present and malformed, such as 12ab, rejects the
// whole line.
struct LineCase {
  std::string_view what;
  // Passed to the parser as it stands, with its leading blanks or tabs and without a line end.
  std::string_view line;
  // Changes the address only. Ports read the same in both orders: BC20 is 48160 either way.
  std::endian order;
  // Empty when the line must be rejected as a whole; no case expects a partly filled socket.
  std::optional<TcpSocket> expected;
};

// GoogleTest finds this overload through the parameter's namespace, so a failing case shows its
// description and not a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

constexpr auto kLittle = std::endian::little;
constexpr auto kBig = std::endian::big;

// Lines as the kernel prints them on x86 (little-endian) unless the case says otherwise.
const LineCase kLines[] = {
    {"IPv4 loopback listener",
     "   0: 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
     "52341 1 0000000000000000 100 0 0 10 0",
     kLittle, socket_of({127, 0, 0, 1}, false, 48160, kListen, 1000, 52341)},
    {"IPv4 wildcard listener of root",
     "   1: 00000000:07E8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
     "1132 1 00000000305ee227 100 0 0 10 0",
     kLittle, socket_of({0, 0, 0, 0}, false, 2024, kListen, 0, 1132)},
    {"IPv4 connection of nobody",
     "  12: 0100007F:BC20 0100007F:D2A4 01 00000000:00000000 00:00000000 00000000 65534        0 "
     "99 1 0000000000000000 20 4 30 10 -1",
     kLittle, socket_of({127, 0, 0, 1}, false, 48160, 0x01, 65534, 99)},
    {"lower-case hex and tabs", "7:\t0a00020f:1f90\t00000000:0000\t0a\t0:0\t0:0\t0\t42", kLittle,
     socket_of({15, 2, 0, 10}, false, 8080, kListen, 42)},
    {"largest uid",
     "   0: 0100007F:2253 00000000:0000 0A 00000000:00000000 00:00000000 00000000 4294967295 0 1",
     kLittle, socket_of({127, 0, 0, 1}, false, 8787, kListen, 4294967295u, 1)},
    {"IPv4 printed by a big-endian machine",
     "   0: 7F000001:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 1", kBig,
     socket_of({127, 0, 0, 1}, false, 48160, kListen, 1000, 1)},
    {"IPv6 loopback listener",
     "   0: 00000000000000000000000001000000:BC20 00000000000000000000000000000000:0000 0A "
     "00000000:00000000 00:00000000 00000000  1000        0 7781 1 0000000000000000 100 0 0 10 0",
     kLittle,
     socket_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, 48160, kListen, 1000, 7781)},
    {"IPv6 wildcard listener",
     "   3: 00000000000000000000000000000000:2253 00000000000000000000000000000000:0000 0A "
     "00000000:00000000 00:00000000 00000000 65534        0 7782 1 0000000000000000 100 0 0 10 0",
     kLittle, socket_of({}, true, 8787, kListen, 65534, 7782)},
    {"IPv4-mapped loopback listener",
     "   4: 0000000000000000FFFF00000100007F:BC20 00000000000000000000000000000000:0000 0A "
     "00000000:00000000 00:00000000 00000000  1000        0 7783 1",
     kLittle,
     socket_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}, true, 48160, kListen, 1000,
               7783)},
    {"IPv6 global address",
     "   5: B80D0120000000000000000001000000:0050 "
     "00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000 7 0 1",
     kLittle,
     socket_of({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, 80, kListen, 7,
               1)},
    {"IPv6 loopback printed by a big-endian machine",
     "   0: 00000000000000000000000000000001:BC20 00000000000000000000000000000000:0000 0A "
     "00000000:00000000 00:00000000 00000000  1000 0 1",
     kBig,
     socket_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, 48160, kListen, 1000, 1)},
    {"a timeout and no inode",
     "   0: 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0", kLittle,
     socket_of({127, 0, 0, 1}, false, 48160, kListen, 1000)},
    {"largest inode",
     "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 1000 0 18446744073709551615 1", kLittle,
     socket_of({127, 0, 0, 1}, false, 48160, kListen, 1000, 18446744073709551615u)},
    // Not socket lines.
    {"header of tcp",
     "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
     "inode",
     kLittle, std::nullopt},
    {"empty", "", kLittle, std::nullopt},
    {"blank", "   \t ", kLittle, std::nullopt},
    {"cut after the state", "   0: 0100007F:BC20 00000000:0000 0A", kLittle, std::nullopt},
    {"no uid", "   0: 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000",
     kLittle, std::nullopt},
    {"slot without colon",
     "   0 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0", kLittle,
     std::nullopt},
    {"slot not a number",
     "   x: 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0", kLittle,
     std::nullopt},
    {"short address", "   0: 100007F:BC20 00000000:0000 0A 0:0 0:0 0 0", kLittle, std::nullopt},
    {"address of 16 digits", "   0: 000000000100007F:BC20 00000000:0000 0A 0:0 0:0 0 0", kLittle,
     std::nullopt},
    {"address not hex", "   0: 0100007G:BC20 00000000:0000 0A 0:0 0:0 0 0", kLittle, std::nullopt},
    {"signed address", "   0: +100007F:BC20 00000000:0000 0A 0:0 0:0 0 0", kLittle, std::nullopt},
    {"port of 5 digits", "   0: 0100007F:0BC20 00000000:0000 0A 0:0 0:0 0 0", kLittle,
     std::nullopt},
    {"port without colon", "   0: 0100007FBC20 00000000:0000 0A 0:0 0:0 0 0", kLittle,
     std::nullopt},
    {"state of one digit", "   0: 0100007F:BC20 00000000:0000 A 0:0 0:0 0 0", kLittle,
     std::nullopt},
    {"IPv4 local with IPv6 remote",
     "   0: 0100007F:BC20 00000000000000000000000000000000:0000 0A 0:0 0:0 0 0", kLittle,
     std::nullopt},
    {"uid beyond 32 bits", "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 4294967296", kLittle,
     std::nullopt},
    {"negative uid", "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 -1", kLittle, std::nullopt},
    {"inode beyond 64 bits",
     "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 7 0 18446744073709551616", kLittle,
     std::nullopt},
    {"inode with letters", "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 7 0 12ab", kLittle,
     std::nullopt},
    {"negative inode", "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 7 0 -5", kLittle,
     std::nullopt},
    {"uid with letters", "   0: 0100007F:BC20 00000000:0000 0A 0:0 0:0 0 10x0", kLittle,
     std::nullopt},
};

class Line : public testing::TestWithParam<LineCase> {};

TEST_P(Line, ReadsAsTheSocketItDescribes) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_line(c.line, c.order), c.expected);
}

// Without a name generator the tests are numbered by position in kLines, so a case inserted in the
// middle renumbers those after it. Adding a row is enough to add a test.
INSTANTIATE_TEST_SUITE_P(ProcNetTcp, Line, testing::ValuesIn(kLines));

TEST(Table, SkipsTheHeaderAndMalformedLinesAndKeepsTheOrder) {
  // Mixes a header, a garbage row, a row ending in a carriage return, an empty line and a last row
  // without a line end. The carriage return must not be taken as part of inode 2, since an inode
  // with other characters in it would reject the row.
  constexpr std::string_view table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:BC20 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 1\n"
      "   1: garbage\n"
      "   2: 00000000:2253 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534 0 2\r\n"
      "\n"
      "   3: 0100007F:2253 0100007F:BC20 01 00000000:00000000 00:00000000 00000000     0 0 3";
  const auto sockets = parse_table(table, kLittle);
  // Fatal on a wrong count, because the indexing below would otherwise read past the end.
  ASSERT_EQ(sockets.size(), 3u);
  EXPECT_EQ(sockets[0], socket_of({127, 0, 0, 1}, false, 48160, kListen, 1000, 1));
  EXPECT_EQ(sockets[1], socket_of({}, false, 8787, kListen, 65534, 2));
  // The connection's own port is expected, 2253 or 8787, and not the remote BC20.
  EXPECT_EQ(sockets[2], socket_of({127, 0, 0, 1}, false, 8787, 0x01, 0, 3));
  EXPECT_TRUE(parse_table("", kLittle).empty());
}

}  // namespace
}  // namespace orvan::proc_net
