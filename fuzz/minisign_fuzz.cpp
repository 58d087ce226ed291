// The minisign public-key and signature readers and the verification.
//
// Input: the public-key file's text, the signature file's text and the signed data, separated
// by NUL bytes.
//
// Invariants: a read signature's trusted comment holds no line feed; verification of anything
// the readers accept ends in success or one of the two verification texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace minisign = orvan::update::minisign;
  const auto fields = orvan::fuzz::fields(data, size);
  if (fields.size() < 2) return 0;
  const std::string_view signed_data = fields.size() > 2 ? fields[2] : std::string_view();
  const auto key = minisign::read_public_key(fields[0]);
  const auto signature = minisign::read_signature(fields[1]);
  if (!key && key.error() != minisign::kInvalidEncoding) {
    orvan::fuzz::violated("key reader error", key.error(), minisign::kInvalidEncoding);
  }
  if (!signature) {
    orvan::fuzz::expect_equal("signature reader error", signature.error(),
                              minisign::kInvalidEncoding);
    return 0;
  }
  if (signature->trusted_comment.find('\n') != std::string::npos) {
    orvan::fuzz::violated("one-line trusted comment", signature->trusted_comment, "");
  }
  if (!key) return 0;
  const auto verified = minisign::verify(*key, *signature, signed_data);
  if (!verified && verified.error() != minisign::kWrongKey &&
      verified.error() != minisign::kVerificationFailed) {
    orvan::fuzz::violated("verification error", verified.error(), minisign::kVerificationFailed);
  }
  return 0;
}
