// The release manifest reader.
//
// Input: a manifest body, any bytes.
//
// Invariants: an accepted manifest's version reads again from its written form and from the text
// as given, with equal precedence; a publication date it kept passes the date check; the
// platform lookup answers an entry of the manifest or the "None of the fallback platforms" text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvan::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = read_manifest(text);
  if (!manifest) return 0;
  const std::string written = manifest->version.to_string();
  for (const std::string& again_text : {written, manifest->version_text}) {
    const auto again = parse_version(again_text);
    if (!again) orvan::fuzz::violated("the version reads again", again_text, again.error());
    if (compare(*again, manifest->version) != 0) {
      orvan::fuzz::violated("the version keeps its precedence", again_text, written);
    }
    orvan::fuzz::expect_equal("the written version is stable", again->to_string(), written);
  }
  if (manifest->pub_date && !check_rfc3339(*manifest->pub_date)) {
    orvan::fuzz::violated("a kept date passes the check", *manifest->pub_date, "(refused)");
  }
  const auto entry = find_platform(*manifest, platform_keys("linux", "x86_64", "deb"));
  if (entry) {
    bool found = manifest->single && manifest->single->url == entry->url;
    if (manifest->platforms) {
      for (const auto& [key, value] : *manifest->platforms) {
        found = found || (value.url == entry->url && value.signature == entry->signature);
      }
    }
    if (!found) orvan::fuzz::violated("the entry comes from the manifest", entry->url, "");
  } else if (!entry.error().starts_with("None of the fallback platforms [\"linux-x86_64-deb\", ")) {
    orvan::fuzz::violated("lookup error", entry.error(), "None of the fallback platforms");
  }
  return 0;
}
