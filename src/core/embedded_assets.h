// The page build and the page bridge, carried inside the executable. The table is
// generated at build time by tools/embed-assets.mjs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orvan::embedded {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/core-….js", …
  std::string_view mime;  // "text/html; charset=utf-8", "text/javascript; charset=utf-8", …
  std::span<const unsigned char> deflated;  // zlib format (RFC 1950)
  std::size_t size;                         // size after inflation
};

std::span<const Asset> assets();

// The page bridge script as plain UTF-8 text; empty when the build carries none.
std::string_view bridge_script();

}  // namespace orvan::embedded
