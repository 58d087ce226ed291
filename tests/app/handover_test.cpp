#include "app/handover.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvan {
namespace {

struct HandOverCase {
  std::string cwd;
  std::vector<std::string> args;
  std::string text;
  // What the running instance reads back.
  std::string parsed_cwd;
  std::vector<std::string> parsed_args;
};

TEST(HandOver, TextAndBack) {
  const HandOverCase cases[] = {
      {"/home/ada",
       {"/usr/bin/orvan-desktop"},
       "/home/ada|/usr/bin/orvan-desktop",
       "/home/ada",
       {"/usr/bin/orvan-desktop"}},
      {"/home/ada",
       {"orvan-desktop", "orvan://studio/1", "--flag"},
       "/home/ada|orvan-desktop|orvan://studio/1|--flag",
       "/home/ada",
       {"orvan-desktop", "orvan://studio/1", "--flag"}},
      {"/tmp/çalışma dir",
       {"orvan", "ş ğ"},
       "/tmp/çalışma dir|orvan|ş ğ",
       "/tmp/çalışma dir",
       {"orvan", "ş ğ"}},
      // No arguments at all, and empty pieces, survive.
      {"/home/ada", {}, "/home/ada", "/home/ada", {}},
      {"", {}, "", "", {}},
      {"/home/ada", {"orvan", ""}, "/home/ada|orvan|", "/home/ada", {"orvan", ""}},
      {"", {""}, "|", "", {""}},
      // A "|" inside an argument splits it.
      {"/home/ada", {"orvan", "a|b"}, "/home/ada|orvan|a|b", "/home/ada", {"orvan", "a", "b"}},
      {"/home/ada", {"orvan", "|"}, "/home/ada|orvan||", "/home/ada", {"orvan", "", ""}},
  };
  for (const auto& c : cases) {
    const std::string text = handover_text(c.cwd, c.args);
    EXPECT_EQ(text, c.text);
    const HandOver back = parse_handover_text(text);
    EXPECT_EQ(back.cwd, c.parsed_cwd) << text;
    EXPECT_EQ(back.args, c.parsed_args) << text;
  }
}

}  // namespace
}  // namespace orvan
