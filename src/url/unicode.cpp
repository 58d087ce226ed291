/*
 * Lowercases A to Z by adding 32; bytes of multi-byte UTF-8 sequences stay unchanged.
 */
#include "url/unicode.h"

namespace orvan::url {

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace orvan::url
