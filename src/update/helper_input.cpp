/*
 * Writes and reads the helper's message: a magic line, then three fields that each follow their
 * decimal length. The reader consumes a view from the front, field by field in the writer's order,
 * and copies nothing, so the caller's buffer must outlive the result. Input that is accepted is
 * exactly what the writer would produce for the same fields.
 */
#include "update/helper_input.h"

namespace orvan::update {
namespace {

// Twelve digits stay far below the 64-bit limit, so the length sum cannot overflow, and they leave
// room for the default package cap of 314572800, which has nine.
constexpr std::size_t kMaxDigits = 12;

// One field: its length line, then that many bytes, taken off the front of `input`.
Result<std::string_view> take_field(std::string_view& input, std::uint64_t max,
                                    std::string_view what) {
  const std::size_t end = input.find('\n');
  if (end == std::string_view::npos || end == 0 || end > kMaxDigits) {
    return error("helper input: no length of the " + std::string(what));
  }
  std::uint64_t length = 0;
  for (char c : input.substr(0, end)) {
    if (c < '0' || c > '9') return error("helper input: no length of the " + std::string(what));
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // One spelling per length: "007" would read as 7 and write back as "7".
  if (end > 1 && input.front() == '0') {
    return error("helper input: no length of the " + std::string(what));
  }
  // The cap is tested before the remaining size, so an excessive length is reported as too long
  // even when the bytes are absent.
  if (length > max) return error("helper input: the " + std::string(what) + " is too long");
  input.remove_prefix(end + 1);
  if (input.size() < length) return error("helper input: the " + std::string(what) + " is cut");
  const std::string_view field = input.substr(0, length);
  input.remove_prefix(length);
  return field;
}

}  // namespace

Result<HelperInput> read_helper_input(std::string_view input, const HelperLimits& limits) {
  if (!input.starts_with(kHelperInputMagic)) return error("helper input: not of this program");
  input.remove_prefix(kHelperInputMagic.size());
  auto version = take_field(input, limits.max_version, "version");
  if (!version) return Error{version.error()};
  auto signature = take_field(input, limits.max_signature, "signature");
  if (!signature) return Error{signature.error()};
  auto package = take_field(input, limits.max_package, "package");
  if (!package) return Error{package.error()};
  if (!input.empty()) return error("helper input: bytes after the package");
  return HelperInput{*version, *signature, *package};
}

std::string write_helper_input(const HelperInput& input) {
  std::string out(kHelperInputMagic);
  for (std::string_view field : {input.version, input.signature, input.package}) {
    out += std::to_string(field.size());
    out += '\n';
    out += field;
  }
  return out;
}

// An upper bound, since it counts twelve digits and a line feed for each length. With the default
// limits it is 15 + 39 + 64 + 4096 + 314572800 = 314577014 bytes.
std::uint64_t max_helper_input(const HelperLimits& limits) {
  return kHelperInputMagic.size() + 3 * (kMaxDigits + 1) + limits.max_version +
         limits.max_signature + limits.max_package;
}

}  // namespace orvan::update
