/*
 * Parses the text of the kernel's TCP tables into TcpSocket values. parse_table() cuts the text
 * into lines and parse_line() takes each line apart field by field with next_field(), which
 * shortens the rest of the line as it goes, so the calls must follow the column order. The number
 * readers are strict: a field that is not wholly a number of the expected form rejects its line,
 * and parse_table() goes on with the next one.
 */
#include "core/proc_net_tcp.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace orvan::proc_net {
namespace {

// The next run of non-blank characters, taken off the front of `rest`.
std::string_view next_field(std::string_view& rest) {
  // An empty result means the line has ended; parse_line() relies on this to notice a line cut
  // short.
  const auto start = rest.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = rest.find_first_of(" \t\r");
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return field;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Exactly `digits` hex digits, nothing else.
template <typename T>
std::optional<T> fixed_hex(std::string_view text, std::size_t digits) {
  // The callers pair the width with the type (2 digits for 8 bits, 4 for 16, 8 for 32), so the
  // value always fits and the from_chars result needs no check.
  if (text.size() != digits) return std::nullopt;
  for (char c : text) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  T value{};
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

template <typename T>
std::optional<T> decimal(std::string_view text) {
  // The length limit still lets through numbers too large for the type: for 32 bits it allows ten
  // digits, so 4294967296 passes here and is refused by the from_chars range check below.
  if (text.empty() || text.size() > std::numeric_limits<T>::digits10 + 1) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "HEXADDR:PORT" with 8 (IPv4) or 32 (IPv6) address digits.
bool parse_endpoint(std::string_view text, std::endian order, TcpSocket& socket) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view address = text.substr(0, colon);
  if (address.size() != 8 && address.size() != 32) return false;
  const auto port = fixed_hex<std::uint16_t>(text.substr(colon + 1), 4);
  if (!port) return false;
  socket.ipv6 = address.size() == 32;
  for (std::size_t word = 0; word * 8 < address.size(); ++word) {
    const auto value = fixed_hex<std::uint32_t>(address.substr(word * 8, 8), 8);
    if (!value) return false;
    // The word holds the address bytes as the printing machine keeps them in memory.
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t shift = order == std::endian::little ? 8 * i : 8 * (3 - i);
      socket.address[word * 4 + i] = static_cast<std::uint8_t>(*value >> shift);
    }
  }
  socket.port = *port;
  return true;
}

}  // namespace

std::optional<TcpSocket> parse_line(std::string_view line, std::endian order) {
  std::string_view rest = line;
  // "sl": the decimal slot number and a colon.
  const std::string_view slot = next_field(rest);
  // The header's "sl" has no colon and is turned away here.
  if (slot.size() < 2 || slot.back() != ':' ||
      !decimal<std::uint32_t>(slot.substr(0, slot.size() - 1))) {
    return std::nullopt;
  }
  TcpSocket socket;
  if (!parse_endpoint(next_field(rest), order, socket)) return std::nullopt;
  // The remote end is parsed only to check the line; its address and port are not kept.
  TcpSocket remote;
  if (!parse_endpoint(next_field(rest), order, remote) || remote.ipv6 != socket.ipv6) {
    return std::nullopt;
  }
  const auto state = fixed_hex<std::uint8_t>(next_field(rest), 2);
  if (!state) return std::nullopt;
  socket.state = *state;
  // tx_queue:rx_queue, tr:tm->when and retrnsmt are skipped; the uid follows them.
  for (int skipped = 0; skipped < 3; ++skipped) {
    if (next_field(rest).empty()) return std::nullopt;
  }
  const auto uid = decimal<std::uint32_t>(next_field(rest));
  if (!uid) return std::nullopt;
  socket.uid = *uid;
  // The timeout, then the inode; a line cut before them tells no inode.
  if (next_field(rest).empty()) return socket;
  const std::string_view inode_text = next_field(rest);
  if (inode_text.empty()) return socket;
  // A missing inode is accepted and stays 0, but one that is present and not a number rejects the
  // whole line.
  const auto inode = decimal<std::uint64_t>(inode_text);
  if (!inode) return std::nullopt;
  socket.inode = *inode;
  return socket;
}

std::vector<TcpSocket> parse_table(std::string_view text, std::endian order) {
  std::vector<TcpSocket> sockets;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (auto socket = parse_line(text.substr(0, end), order)) sockets.push_back(*socket);
    // A last line without a newline is parsed too, and then empties the text and ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return sockets;
}

}  // namespace orvan::proc_net
