/*
 * Reads minisign key and signature files and checks data against them. The text is split into
 * lines, the Base64 lines are decoded to an exact length, and the fields are copied out at fixed
 * offsets. verify then compares the key ids, checks the signature over the data or its hash, and
 * last the global signature. verify_base64 runs this whole chain from the two encoded texts and
 * stops at the first error.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvan::update::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

Error invalid() {
  return Error{std::string(kInvalidEncoding)};
}

// sodium_init gives 0 the first time, 1 when it was already done and -1 on failure, so this can be
// called before each use.
bool ready() {
  return sodium_init() >= 0;
}

// Splits into lines at "\n" (a "\r" before it is dropped); a final line feed ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\nb\n" gives two lines, an empty text
  // none.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Decodes a line that must hold exactly `size` bytes.
Result<std::string> decode_exact(std::string_view line, size_t size) {
  auto bytes = decode_base64(line);
  // The exact length is what lets the callers copy at fixed offsets without further bounds checks.
  if (!bytes || bytes->size() != size) return invalid();
  return bytes;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!ready()) return error("libsodium could not be initialised");
  // Room for three bytes per four characters, plus three for a remainder: the 56 characters of a
  // key line get 45 bytes and use 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so white space is refused. Because `end` is passed,
  // libsodium leaves trailing characters to the caller, and the comparison with the end of the
  // text rejects them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return error("not valid Base64");
  }
  out.resize(length);
  return out;
}

Result<PublicKey> read_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return invalid();
  // 42 bytes: the algorithm at 0, the key id at 2, the key at 10.
  auto bytes = decode_exact(lines[1], 2 + 8 + 32);
  if (!bytes || bytes->compare(0, 2, "Ed") != 0) return invalid();
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<PublicKey> decode_public_key(std::string_view base64) {
  auto file = decode_base64(base64);
  if (!file) return error("the public key could not be decoded: " + file.error());
  return read_public_key(*file);
}

Result<Signature> read_signature(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return invalid();
  }
  auto sig = decode_exact(lines[1], 2 + 8 + 64);
  if (!sig) return invalid();
  Signature out;
  // Only the case of the second letter tells the two algorithms apart, and it decides what verify
  // takes as the signed message.
  if (sig->compare(0, 2, "Ed") == 0) {
    out.prehashed = false;
  } else if (sig->compare(0, 2, "ED") == 0) {
    out.prehashed = true;
  } else {
    return invalid();
  }
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_exact(lines[3], 64);
  if (!global) return invalid();
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

Result<> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!ready()) return error("libsodium could not be initialised");
  // Compared first so that a signature made with another key gets its own message. Equal ids prove
  // nothing by themselves; the two checks below decide.
  if (key.key_id != signature.key_id) return error(std::string(kWrongKey));

  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  const unsigned char* message = reinterpret_cast<const unsigned char*>(data.data());
  unsigned long long message_size = data.size();
  // For "ED" the signed message is the 64-byte hash, so pointer and size must switch together; for
  // "Ed" both stay on the data.
  if (signature.prehashed) {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    crypto_generichash(hash.data(), hash.size(), message, message_size, nullptr, 0);
    message = hash.data();
    message_size = hash.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size,
                                  key.key.data()) != 0) {
    return error(std::string(kVerificationFailed));
  }

  // The trusted comment is bound to the signature by the global signature.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), 64);
  // The message is the 64 signature bytes followed directly by the comment, without its prefix,
  // which read_signature has dropped.
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return error(std::string(kVerificationFailed));
  }
  return {};
}

Result<> verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                       std::string_view data) {
  auto key = decode_public_key(public_key_base64);
  if (!key) return Error{key.error()};
  // Base64 comes off twice: here from around the whole file, then in read_signature from its
  // second and fourth lines.
  auto signature_file = decode_base64(signature_base64);
  if (!signature_file) {
    return error("the signature could not be decoded: " + signature_file.error());
  }
  auto signature = read_signature(*signature_file);
  if (!signature) return Error{signature.error()};
  return verify(*key, *signature, data);
}

}  // namespace orvan::update::minisign
