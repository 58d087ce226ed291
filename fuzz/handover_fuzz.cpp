// The hand-over text between two copies of the program.
//
// Input: the text itself; read as NUL-separated fields it is also a working folder and its
// arguments.
//
// Invariants: text without a token piece → parse → join gives the text back, with one argument
// per "|"; a token piece is never an argument and a token read is plain printable text; a
// folder and arguments without "|" survive join → parse unchanged (one of the token's form goes
// over empty); any folder and arguments arrive as many as were sent, each whole: unchanged, a
// link with "|" written "%7C", or empty.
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
  constexpr std::string_view kMarker = "--activation-token=";
  const orvan::HandOver parsed = orvan::parse_handover_text(text);
  // Pieces after the first that carry a token: none of them is an argument.
  size_t marked = 0;
  for (size_t at = text.find('|'); at != text.npos; at = text.find('|', at + 1)) {
    if (text.substr(at + 1).starts_with(kMarker)) ++marked;
  }
  const auto bars = static_cast<size_t>(std::count(text.begin(), text.end(), '|'));
  if (parsed.args.size() != bars - marked) {
    orvan::fuzz::violated("one argument per bar but the token's",
                          std::to_string(parsed.args.size()), std::to_string(bars - marked));
  }
  for (unsigned char c : parsed.activation_token) {
    if (c <= 0x20 || c >= 0x7f || c == '|') orvan::fuzz::violated("a plain token", text, "");
  }
  if (marked == 0) {
    orvan::fuzz::expect_equal("text, parse, join", text,
                              orvan::handover_text(parsed.cwd, parsed.args));
  }

  const auto fields = orvan::fuzz::fields(data, size);
  const auto has_bar = [](std::string_view field) { return field.find('|') != field.npos; };
  if (std::none_of(fields.begin(), fields.end(), has_bar)) {
    const std::vector<std::string> args(fields.begin() + 1, fields.end());
    const orvan::HandOver back = orvan::parse_handover_text(orvan::handover_text(fields[0], args));
    orvan::fuzz::expect_equal("working folder survives", fields[0], back.cwd);
    std::vector<std::string> expected = args;
    for (auto& arg : expected) {
      if (arg.starts_with(kMarker)) arg.clear();
    }
    if (back.args != expected) {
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
