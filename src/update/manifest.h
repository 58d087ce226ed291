// The release manifest ("latest.json") and the platform-key lookup.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/semver.h"

namespace orvan::update {

struct PlatformEntry {
  std::string url;  // absolute address of the artifact
  std::string signature;
};

struct ReleaseManifest {
  Version version;
  std::string version_text;  // as written, without the leading "v"s
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // With "platforms": its entries; without it, the top-level "url" and "signature".
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> single;
};

// Reads a manifest body. Errors: the JSON reader's text, or which key is missing or invalid
// (for example "invalid value for `pub_date`: …").
Result<ReleaseManifest> read_manifest(std::string_view json);

// Checks an RFC 3339 date-time ("2026-01-02T03:04:05Z", "…05.5+03:00"); the error is the reason.
Result<> check_rfc3339(std::string_view text);

// The keys tried in "platforms": "OS-ARCH-KIND" then "OS-ARCH"; only the second when the kind
// is empty or "unknown".
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::string_view kind);

// The entry this platform uses: the first key present, or the single top-level entry.
Result<PlatformEntry> find_platform(const ReleaseManifest& manifest,
                                    const std::vector<std::string>& keys);

}  // namespace orvan::update
