/*
 * Maps artifact kinds to and from their names, and checks a file's leading bytes against the
 * format its kind is shipped in. check_format relies on recognise, which reads nothing past the
 * magic bytes, so a pass says nothing about the rest of the file.
 */
#include "update/artifact.h"

#include <string>

namespace orvan::update {

ArtifactKind artifact_kind_from_name(std::string_view name) {
  if (name == "deb") return ArtifactKind::deb;
  if (name == "bundle") return ArtifactKind::bundle;
  return ArtifactKind::unknown;
}

std::string_view artifact_kind_name(ArtifactKind kind) {
  switch (kind) {
    case ArtifactKind::deb:
      return "deb";
    case ArtifactKind::bundle:
      return "bundle";
    case ArtifactKind::unknown:
      break;
  }
  return "unknown";
}

FileFormat recognise(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("PK\x03\x04"sv)) return FileFormat::zip;
  if (bytes.starts_with("!<arch>\n"sv)) return FileFormat::ar;
  // The literal is split because a hex escape takes in every hex digit after it, and E is one.
  if (bytes.starts_with("\x7f"
                        "ELF"sv))
    return FileFormat::elf;
  return FileFormat::other;
}

Result<> check_format(ArtifactKind kind, std::string_view bytes) {
  const FileFormat found = recognise(bytes);
  const FileFormat wanted = kind == ArtifactKind::deb      ? FileFormat::ar
                            : kind == ArtifactKind::bundle ? FileFormat::zip
                                                           : FileFormat::other;
  // Tested before the comparison: here `wanted` is `other`, which unrecognised bytes would match.
  if (kind == ArtifactKind::unknown) {
    return error("invalid updater binary format: this build records no artifact kind");
  }
  if (found != wanted) {
    return error("invalid updater binary format: expected a " +
                 std::string(kind == ArtifactKind::deb ? "Debian package" : "ZIP archive"));
  }
  return {};
}

}  // namespace orvan::update
