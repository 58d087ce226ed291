#include "downloads/file_name.h"

#include <array>

#include "base/unicode_invisible.h"
#include "base/utf8.h"

namespace orvan::downloads {
namespace {

constexpr std::string_view kFallback = "indirme";
// Room for " (999)" and the partial file's suffix within the usual 255-byte limit.
constexpr std::size_t kMaxBytes = 200;

// Control characters, and the ones that change how text is shown without being seen: bidi
// overrides could make "exe.txt" look like "txt.exe", a line separator or tag characters
// could hide ".desktop" after "fatura.pdf". U+FFFD stands for bytes that were no UTF-8.
bool dropped(char32_t c) {
  return unicode::invisible(c) || c == utf8::kReplacement;
}

// Where the extension starts: the last dot, or the one before a compound ending.
std::size_t extension_start(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kCompound = {".tar.gz", ".tar.xz", ".tar.bz2",
                                                                ".tar.zst", ".tar.lz"};
  for (auto ending : kCompound) {
    if (name.size() > ending.size() && name.ends_with(ending)) return name.size() - ending.size();
  }
  const auto dot = name.rfind('.');
  // A name that is all extension (".bashrc" cannot reach here: the dot goes) has none.
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  // Both separators: a Windows server's "C:\x\y.txt" is a name too.
  const auto cut = suggested.find_last_of("/\\");
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  std::u32string name;
  for (char32_t c : utf8::decode(suggested)) {
    if (!dropped(c)) name.push_back(c);
  }
  while (!name.empty() && (name.front() == U'.' || name.front() == U' ')) name.erase(0, 1);
  while (!name.empty() && (name.back() == U'.' || name.back() == U' ')) name.pop_back();
  std::string text = utf8::encode(name);
  if (text.size() > kMaxBytes) {
    std::size_t ext = extension_start(text);
    // An "extension" that long is part of the name.
    if (text.size() - ext > kMaxBytes / 2) ext = text.size();
    const std::string extension = text.substr(ext);
    const std::string stem = utf8::first_scalars(text.substr(0, ext), kMaxBytes);
    std::string kept;
    // Whole characters only, to the byte budget left for the stem.
    for (std::size_t n = 1; n <= stem.size(); ++n) {
      std::string candidate = utf8::first_scalars(stem, n);
      if (candidate.size() + extension.size() > kMaxBytes) break;
      kept = std::move(candidate);
    }
    // The cut may end the stem on what a name must not end with.
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.pop_back();
    text = (kept.empty() ? std::string(kFallback) : kept) + extension;
  }
  return text.empty() ? std::string(kFallback) : text;
}

std::string numbered_name(std::string_view name, int number) {
  const std::size_t ext = extension_start(name);
  return std::string(name.substr(0, ext)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(ext));
}

std::optional<std::string> free_name(std::string_view name,
                                     const std::function<bool(const std::string&)>& taken) {
  if (!taken(std::string(name))) return std::string(name);
  for (int n = 1; n <= 999; ++n) {
    std::string candidate = numbered_name(name, n);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace orvan::downloads
