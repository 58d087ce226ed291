// The hand-over text between two copies of the program.
//
// Input: the text itself; read as NUL-separated fields it is also a working folder and its
// arguments.
//
// Invariants: text → parse → join gives the text back, with one argument per "|"; a folder and
// arguments without "|" survive join → parse unchanged; any folder and arguments arrive as
// many as were sent, each whole: unchanged, a link with "|" written "%7C", or empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/handover.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orvan::HandOver parsed = orvan::parse_handover_text(text);
  orvan::fuzz::expect_equal("text, parse, join", text,
                            orvan::handover_text(parsed.cwd, parsed.args));
  const auto bars = static_cast<size_t>(std::count(text.begin(), text.end(), '|'));
  if (parsed.args.size() != bars) {
    orvan::fuzz::violated("one argument per bar", std::to_string(parsed.args.size()),
                          std::to_string(bars));
  }

  const auto fields = orvan::fuzz::fields(data, size);
  const auto has_bar = [](std::string_view field) { return field.find('|') != field.npos; };
  if (std::none_of(fields.begin(), fields.end(), has_bar)) {
    const std::vector<std::string> args(fields.begin() + 1, fields.end());
    const orvan::HandOver back = orvan::parse_handover_text(orvan::handover_text(fields[0], args));
    orvan::fuzz::expect_equal("working folder survives", fields[0], back.cwd);
    if (back.args != args) {
      orvan::fuzz::violated("arguments survive", std::to_string(args.size()),
                            std::to_string(back.args.size()));
    }
  }

  const std::vector<std::string> args(fields.begin() + 1, fields.end());
  const orvan::HandOver back = orvan::parse_handover_text(orvan::handover_text(fields[0], args));
  if (back.args.size() != args.size()) {
    orvan::fuzz::violated("as many arguments as sent", std::to_string(args.size()),
                          std::to_string(back.args.size()));
  }
  const auto whole = [&](std::string_view sent, std::string_view got) {
    if (got == sent || got.empty()) return;
    std::string encoded;
    for (char c : sent) encoded += c == '|' ? std::string("%7C") : std::string(1, c);
    if (got != encoded) orvan::fuzz::violated("argument arrives whole", sent, got);
  };
  whole(fields[0], back.cwd);
  for (size_t i = 0; i < args.size(); ++i) whole(args[i], back.args[i]);
  return 0;
}
