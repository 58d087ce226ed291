// minisign public keys and signatures, verified with libsodium.
//
// Public-key file: "untrusted comment: …" line, then Base64 of algorithm "Ed" (2 bytes), key id
// (8) and Ed25519 public key (32). Signature file: "untrusted comment: …", Base64 of algorithm
// (2), key id (8) and the Ed25519 signature (64); "trusted comment: …"; Base64 of the global
// signature (64) over the signature and the trusted comment's text. Algorithm "Ed" signs the
// file's bytes, "ED" their BLAKE2b-512 hash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::update::minisign {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kWrongKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 with padding; nullopt-like error when `text` is anything else.
Result<std::string> decode_base64(std::string_view text);

// The public-key file's text (two lines).
Result<PublicKey> read_public_key(std::string_view file_text);
// The configured form: Base64 of the public-key file.
Result<PublicKey> decode_public_key(std::string_view base64);

// The signature file's text (four lines).
Result<Signature> read_signature(std::string_view file_text);

// Key id, the signature over the data (or its hash) and the global signature.
Result<> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// Both sides in their Base64 forms, as the configuration and the manifest carry them.
Result<> verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                       std::string_view data);

}  // namespace orvan::update::minisign
