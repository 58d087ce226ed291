// What the shell hands the privileged installation helper on its standard input: the version
// the manifest announced, the minisign signature file's text and the Debian package, each
// with its length written out, under hard caps.
//
//   "orvan-update 1\n"
//   "<decimal length>\n" <version bytes>
//   "<decimal length>\n" <signature bytes>
//   "<decimal length>\n" <package bytes>
//
// Nothing follows the package. The helper trusts none of it: it verifies the signature and the
// package's own version itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::update {

inline constexpr std::string_view kHelperInputMagic = "orvan-update 1\n";

struct HelperLimits {
  std::uint64_t max_version = 64;
  std::uint64_t max_signature = 4096;
  std::uint64_t max_package = 300ull << 20;
};

struct HelperInput {
  std::string_view version;
  std::string_view signature;  // the signature file's text, not its Base64
  std::string_view package;
};

// The fields point into `input`.
Result<HelperInput> read_helper_input(std::string_view input, const HelperLimits& limits = {});
std::string write_helper_input(const HelperInput& input);

// The most bytes an input within `limits` can have: a reader stops there.
std::uint64_t max_helper_input(const HelperLimits& limits = {});

}  // namespace orvan::update
