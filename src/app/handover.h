// The text a second copy of the program hands to the running instance: its
// working folder, then its arguments (program path first), all joined by "|".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;
};

std::string handover_text(std::string_view cwd, const std::vector<std::string>& args);
// Splits at every "|": an argument that itself holds "|" arrives in pieces.
HandOver parse_handover_text(std::string_view text);

}  // namespace orvan
