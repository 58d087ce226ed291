/*
 * Checks that signatures made by the real minisign program are accepted and that changed, foreign
 * or malformed ones are refused. The suite's two key pairs are made once; the tests sign text with
 * them and pass the result as Base64 to verify_base64, or take it apart with read_signature and
 * alter one field before calling verify. Refusals of signatures and keys are compared with a
 * particular error or its beginning, so a wrong key, a failed check and an unreadable encoding
 * stay distinct.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "support/result.h"
#include "support/temp_dir.h"
#include "update/tools.h"

namespace orvan::update::minisign {
namespace {

using test::base64;
using test_support::error_of;

using Minisign = test::SigningKeysTest;

// The explicit length keeps the bytes after the NUL: 13 + 1 + 10 = 24. Built from the literal
// alone, the string would stop after the first 13.
const std::string kData = std::string("release bytes\0with a NUL", 24);

TEST_F(Minisign, VerifiesPrehashedAndLegacySignatures) {
  for (const bool legacy : {false, true}) {
    const std::string sig = key_->sign(dir_->path(), kData, legacy);
    const auto read = read_signature(sig);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->prehashed, !legacy);
    EXPECT_EQ(read->trusted_comment, "file:artifact");
    EXPECT_EQ(error_of(verify_base64(key_->public_base64(), base64(sig), kData)), std::nullopt)
        << (legacy ? "Ed" : "ED");
    EXPECT_EQ(error_of(verify_base64(key_->public_base64(), base64(sig), kData + "x")),
              kVerificationFailed);
  }
}

// 152 characters are 38 groups of four, so the encoded public-key file holds 112 to 114 bytes, its
// comment line included.
TEST_F(Minisign, ConfiguredKeyHas152Characters) {
  EXPECT_EQ(key_->public_base64().size(), 152u);
  EXPECT_TRUE(decode_public_key(key_->public_base64()));
}

TEST_F(Minisign, SignatureOfAnotherKey) {
  // The signature is genuine and the data unchanged, so the answer has to be kWrongKey and not the
  // general kVerificationFailed.
  const std::string sig = other_->sign(dir_->path(), kData);
  EXPECT_EQ(error_of(verify_base64(key_->public_base64(), base64(sig), kData)), kWrongKey);
}

TEST_F(Minisign, TrustedCommentIsCoveredByTheGlobalSignature) {
  std::string sig = key_->sign(dir_->path(), kData, false, "file:artifact");
  const size_t at = sig.find("file:artifact");
  ASSERT_NE(at, std::string::npos);
  // Both texts have 13 characters, so only the last letter changes and the file keeps its layout.
  // The signature over the data still fits; the global one no longer does.
  sig.replace(at, 13, "file:artifacu");
  EXPECT_EQ(error_of(verify_base64(key_->public_base64(), base64(sig), kData)),
            kVerificationFailed);
}

TEST_F(Minisign, SameKeyIdButForgedSignatureBytes) {
  const std::string sig = key_->sign(dir_->path(), kData);
  auto read = read_signature(sig).value();
  // Flipping one bit leaves the key id alone, so the failure has to come from the signature check
  // and not from the key comparison.
  read.signature[5] ^= 1;
  EXPECT_EQ(error_of(verify(decode_public_key(key_->public_base64()).value(), read, kData)),
            kVerificationFailed);
  // A legacy signature relabelled as prehashed (or back) no longer verifies.
  auto relabelled = read_signature(sig).value();
  relabelled.prehashed = false;
  EXPECT_EQ(error_of(verify(decode_public_key(key_->public_base64()).value(), relabelled, kData)),
            kVerificationFailed);
}

TEST_F(Minisign, MalformedSignaturesAndKeys) {
  const std::string sig = key_->sign(dir_->path(), kData);
  const std::string pub = test::read_file(key_->public_file);
  // A final newline adds no empty entry, so a signature file gives 4 lines and a key file 2.
  // Without one, npos minus start exceeds the rest and substr clips it.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t nl = text.find('\n', start);
      out.push_back(text.substr(start, nl - start));
      start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  };
  const auto s = lines(sig);
  ASSERT_EQ(s.size(), 4u);
  // Cut to 96 characters, the signature line is still valid Base64 for 72 bytes, so its length
  // must be refused. The algorithm case has the full 2 + 72 bytes and differs in its first two.
  const std::string malformed[] = {
      "",
      s[0] + "\n" + s[1] + "\n" + s[2] + "\n",                       // no global signature
      s[0] + "\n" + s[1].substr(0, 96) + "\n" + s[2] + "\n" + s[3],  // short signature line
      s[0] + "\n" + s[1] + "\n" + "comment: x" + "\n" + s[3],        // not a trusted comment
      "comment\n" + s[1] + "\n" + s[2] + "\n" + s[3],                // not an untrusted comment
      s[0] + "\n" + s[1] + "!\n" + s[2] + "\n" + s[3],               // not Base64 inside
      s[0] + "\n" + base64("Xd" + std::string(72, 'a')) + "\n" + s[2] + "\n" + s[3],  // algorithm
      s[0] + "\n" + s[1] + "\n" + s[2] + "\n" + s[3] + "\nextra",
  };
  for (const auto& text : malformed) {
    EXPECT_EQ(error_of(verify_base64(key_->public_base64(), base64(text), kData)), kInvalidEncoding)
        << text;
  }

  const auto p = lines(pub);
  ASSERT_EQ(p.size(), 2u);
  // 52 characters still decode, to 39 bytes, where a key line has 42. The 2 + 40 bytes after it
  // have the right length but the wrong algorithm mark.
  const std::string bad_keys[] = {
      p[0] + "\n",
      p[0] + "\n" + p[1].substr(0, 52) + "\n",
      p[0] + "\n" + base64("ED" + std::string(40, 'k')) + "\n",
      "comment\n" + p[1] + "\n",
  };
  for (const auto& text : bad_keys) {
    EXPECT_EQ(error_of(verify_base64(base64(text), base64(sig), kData)), kInvalidEncoding) << text;
  }
}

TEST_F(Minisign, TextThatIsNotBase64) {
  // Here the outer Base64 is broken, and the message has to say which of the two inputs it was.
  const auto result = verify_base64(key_->public_base64(), "not base64!", kData);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("the signature could not be decoded"));
  const auto key = verify_base64("****", base64(key_->sign(dir_->path(), kData)), kData);
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().starts_with("the public key could not be decoded"));
}

TEST_F(Minisign, Base64Decoding) {
  EXPECT_EQ(decode_base64("aGVsbG8=").value(), "hello");
  EXPECT_EQ(decode_base64("").value(), "");
  // The lengths are 7, 9, 9, 9 and 1: padding is required, and nothing may follow it or stand
  // between the characters.
  for (const char* bad : {"aGVsbG8", "aGVsbG8=x", "aGV sbG8=", "aGVsbG8==", "a"}) {
    EXPECT_FALSE(decode_base64(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvan::update::minisign
