// The clean-up of a server address typed by the user.
#include <array>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "core/config.h"
#include "settings/settings.h"
#include "url/url.h"

namespace orvan {
namespace {

// Unicode's White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace{
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// Matching whole encodings is enough: a lead byte never occurs inside another character, so
// an encoding found at either end of the text is a character of its own.
std::string_view trim_white_space(std::string_view text) {
  bool trimmed = true;
  while (trimmed && !text.empty()) {
    trimmed = false;
    for (const char32_t c : kWhiteSpace) {
      std::string bytes;
      utf8::append(bytes, c);
      if (text.starts_with(bytes)) {
        text.remove_prefix(bytes.size());
        trimmed = true;
      }
      if (text.ends_with(bytes)) {
        text.remove_suffix(bytes.size());
        trimmed = true;
      }
    }
  }
  return text;
}

}  // namespace

std::string normalise_server_url(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::string(config::kDefaultServerUrl);

  std::string url;
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) url = "https://";
  url += trimmed;

  // Only a bare origin gets the slash, and it goes at the very end of the text as typed.
  if (const auto parsed = url::parse(url)) {
    const auto path = parsed->pathname();
    if ((path.empty() || path == "/") && !url.ends_with('/')) url += '/';
  }
  return url;
}

}  // namespace orvan
