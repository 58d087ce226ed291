#include "app/handover.h"

namespace orvan {

std::string handover_text(std::string_view cwd, const std::vector<std::string>& args) {
  std::string text(cwd);
  for (const auto& arg : args) {
    text += '|';
    text += arg;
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
