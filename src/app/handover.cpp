#include "app/handover.h"

#include "core/config.h"
#include "deep_links/link.h"

namespace orvan {
namespace {

// One piece of the text, which holds no "|": a link of the scheme keeps its meaning with "|"
// written as "%7C", which a URL reads as the same character. A working folder or another
// argument holding "|" cannot be written so (a path is no URL), and the running instance uses
// neither: it goes over empty, so that it keeps its place and no part of it is read as a link.
std::string piece_of(std::string_view text) {
  if (text.find('|') == std::string_view::npos) return std::string(text);
  if (!deep_links::is_link(text, config::kDeepLinkScheme)) return {};
  std::string encoded;
  for (char c : text) {
    if (c == '|') {
      encoded += "%7C";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

// Older versions take it for an argument that is no link, and so ignore it.
constexpr std::string_view kTokenMarker = "--activation-token=";
constexpr std::size_t kMaxTokenBytes = 512;

bool plain_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  for (unsigned char c : token) {
    if (c <= 0x20 || c >= 0x7f || c == '|') return false;
  }
  return true;
}

}  // namespace

std::string handover_text(std::string_view cwd, const std::vector<std::string>& args,
                          std::string_view activation_token) {
  std::string text = piece_of(cwd);
  for (const auto& arg : args) {
    text += '|';
    // An argument of the token's form would be read as a token: it goes over empty, as the
    // running instance has no use for it.
    if (!arg.starts_with(kTokenMarker)) text += piece_of(arg);
  }
  if (plain_token(activation_token)) {
    text += '|';
    text += kTokenMarker;
    text += activation_token;
  }
  return text;
}

HandOver parse_handover_text(std::string_view text) {
  HandOver result;
  bool first = true;
  while (true) {
    auto bar = text.find('|');
    std::string_view piece = text.substr(0, bar);
    if (first) {
      result.cwd = std::string(piece);
      first = false;
    } else if (piece.starts_with(kTokenMarker)) {
      const auto token = piece.substr(kTokenMarker.size());
      if (plain_token(token)) result.activation_token = std::string(token);
    } else {
      result.args.emplace_back(piece);
    }
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return result;
}

}  // namespace orvan
