// Defaults of the record and the clean-up of a server URL typed by the user.
#include <array>
#include <string>
#include <string_view>

#include "app/config.h"
#include "commands/settings.h"
#include "url/url.h"

namespace orvan {
namespace {

// Unicode's White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace{
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

std::string encode_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Matching whole encodings is enough: a lead byte never occurs inside another character, so
// an encoding found at either end of the text is a character of its own.
std::string_view trim_white_space(std::string_view text) {
  bool trimmed = true;
  while (trimmed && !text.empty()) {
    trimmed = false;
    for (const char32_t c : kWhiteSpace) {
      const std::string bytes = encode_utf8(c);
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

Settings default_settings() {
  return Settings{};
}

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
