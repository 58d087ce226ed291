// The text a second copy of the program hands to the running instance: its
// working folder, then its arguments (program path first), all joined by "|". Copies of other
// versions speak it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;
  // The launcher's permission to bring a window forward (xdg-activation or startup
  // notification), sent after the arguments as one more, marked piece.
  std::string activation_token;
};

// Every argument arrives whole: a link's "|" is sent as "%7C"; a working folder or another
// argument holding "|" is sent empty. A token that is not plain printable text stays behind.
std::string handover_text(std::string_view cwd, const std::vector<std::string>& args,
                          std::string_view activation_token = {});
// Splits at every "|" (a copy of an older version may still send an argument in pieces); the
// marked token piece is taken out of the arguments wherever it stands.
HandOver parse_handover_text(std::string_view text);

}  // namespace orvan
