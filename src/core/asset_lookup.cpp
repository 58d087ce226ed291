/*
 * Finds an embedded asset by exact path with a linear search and unpacks it with zlib.
 */
#include "core/asset_lookup.h"

#include <zlib.h>

#include <algorithm>

namespace orvan::embedded {

const Asset* find_asset(std::string_view path) {
  auto all = assets();
  auto it = std::find_if(all.begin(), all.end(), [&](const Asset& a) { return a.path == path; });
  return it == all.end() ? nullptr : &*it;
}

std::optional<std::string> inflate(const Asset& asset) {
  std::string out(asset.size, '\0');
  uLongf out_size = static_cast<uLongf>(out.size());
  int rc = ::uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, asset.deflated.data(),
                        static_cast<uLong>(asset.deflated.size()));
  // out_size went in as the capacity and came back as the bytes produced; a short result is
  // refused as well.
  if (rc != Z_OK || out_size != asset.size) return std::nullopt;
  return out;
}

}  // namespace orvan::embedded
