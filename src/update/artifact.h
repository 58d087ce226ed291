// The kinds of release artifact this platform installs, and their recognition by first bytes.
#pragma once

#include <string_view>

#include "base/result.h"

namespace orvan::update {

enum class ArtifactKind {
  unknown,  // nothing recorded at packaging time: cannot install
  deb,      // a Debian package, handed to the package manager
  bundle,   // a ZIP of the program's folder, unpacked beside the running one
};

// "deb" and "bundle"; anything else (including "") is unknown.
ArtifactKind artifact_kind_from_name(std::string_view name);
// "deb", "bundle" or "unknown", as used in platform keys and the endpoint.
std::string_view artifact_kind_name(ArtifactKind kind);

enum class FileFormat { other, zip, ar, elf };

// By the first bytes: "PK\3\4" ZIP, "!<arch>\n" ar (Debian packages), "\x7fELF" ELF.
FileFormat recognise(std::string_view bytes);

// Whether `bytes` have the format `kind` is shipped in; the error says what was found.
Result<> check_format(ArtifactKind kind, std::string_view bytes);

}  // namespace orvan::update
