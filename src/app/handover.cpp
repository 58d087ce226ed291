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

}  // namespace

std::string handover_text(std::string_view cwd, const std::vector<std::string>& args) {
  std::string text = piece_of(cwd);
  for (const auto& arg : args) {
    text += '|';
    text += piece_of(arg);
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
    } else {
      result.args.emplace_back(piece);
    }
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return result;
}

}  // namespace orvan
