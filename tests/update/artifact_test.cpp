/*
 * Checks that a file's format is told from its leading bytes, that the format has to fit the
 * artifact kind, and that kinds map to and from their names. Unrecognised input ends as a value,
 * other or unknown, while a mismatch is an error carrying text.
 */
#include "update/artifact.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan::update {
namespace {

using namespace std::string_literals;

TEST(Artifact, RecognisesByFirstBytes) {
  struct Case {
    std::string bytes;
    FileFormat format;
  };
  // The s suffix keeps NUL bytes in the length, as in the MZ row. The ELF literal is split because
  // E is a hex digit and would be read into the \x7f escape. Cut signatures such as PK\x03 count
  // as other.
  const Case cases[] = {
      {"PK\x03\x04rest"s, FileFormat::zip},
      {"!<arch>\ndebian-binary"s, FileFormat::ar},
      {"\x7f"
       "ELF\x02\x01"s,
       FileFormat::elf},
      {"PK\x05\x06"s, FileFormat::other},
      {"MZ\x90\x00"s, FileFormat::other},
      {"!<arch>"s, FileFormat::other},
      {""s, FileFormat::other},
      {"PK\x03"s, FileFormat::other},
  };
  for (const auto& c : cases) EXPECT_EQ(recognise(c.bytes), c.format) << c.bytes;
}

TEST(Artifact, FormatMustMatchTheKind) {
  EXPECT_TRUE(check_format(ArtifactKind::deb, "!<arch>\nx"s));
  EXPECT_TRUE(check_format(ArtifactKind::bundle, "PK\x03\x04x"s));
  const auto wrong = check_format(ArtifactKind::deb, "PK\x03\x04x"s);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("invalid updater binary format")) << wrong.error();
  EXPECT_FALSE(check_format(ArtifactKind::bundle, "!<arch>\nx"s));
  EXPECT_FALSE(check_format(ArtifactKind::bundle,
                            "\x7f"
                            "ELF"s));
  // An unknown kind is refused even with a valid zip signature.
  EXPECT_FALSE(check_format(ArtifactKind::unknown, "PK\x03\x04x"s));
}

TEST(Artifact, KindNames) {
  EXPECT_EQ(artifact_kind_from_name("deb"), ArtifactKind::deb);
  EXPECT_EQ(artifact_kind_from_name("bundle"), ArtifactKind::bundle);
  EXPECT_EQ(artifact_kind_from_name(""), ArtifactKind::unknown);
  EXPECT_EQ(artifact_kind_from_name("appimage"), ArtifactKind::unknown);
  EXPECT_EQ(artifact_kind_name(ArtifactKind::unknown), "unknown");
  EXPECT_EQ(artifact_kind_name(ArtifactKind::deb), "deb");
}

}  // namespace
}  // namespace orvan::update
