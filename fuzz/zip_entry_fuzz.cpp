// The checks of ZIP entry names and symlink targets in an unpacked bundle.
//
// Input: an entry name, then a symlink target after a NUL byte.
//
// Invariants: an accepted name, joined to a folder, stays inside it after lexical
// normalisation; an accepted target, read from any accepted entry's folder, does too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "update/bundle.h"

namespace {

bool inside(const std::filesystem::path& root, const std::filesystem::path& p) {
  const std::string normal = p.lexically_normal().string();
  const std::string prefix = root.string() + "/";
  return normal.starts_with(prefix) || normal == root.string() || normal + "/" == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const auto fields = orvan::fuzz::fields(data, size);
  const fs::path root = "/bundle/root";
  const std::string name(fields[0]);
  const bool name_ok = orvan::update::check_entry_path(name).ok();
  if (name_ok && !inside(root, root / name)) {
    orvan::fuzz::violated("an accepted name stays inside", name,
                          (root / name).lexically_normal().string());
  }
  if (fields.size() < 2) return 0;
  const std::string target(fields[1]);
  if (!orvan::update::check_link_target(target).ok()) return 0;
  const fs::path link = name_ok ? root / name : root / "link";
  if (!inside(root, link.parent_path() / target)) {
    orvan::fuzz::violated("an accepted target stays inside", target,
                          (link.parent_path() / target).lexically_normal().string());
  }
  return 0;
}
