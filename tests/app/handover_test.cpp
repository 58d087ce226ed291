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
      // A link arrives whole, its "|" written as a URL reads it; a folder or another
      // argument holding "|" cannot be written so and arrives empty, never in pieces.
      {"/home/ada",
       {"orvan", "orvan://open?path=/x|orvan://settings"},
       "/home/ada|orvan|orvan://open?path=/x%7Corvan://settings",
       "/home/ada",
       {"orvan", "orvan://open?path=/x%7Corvan://settings"}},
      {"/home/ada",
       {"orvan", "ORVAN:||"},
       "/home/ada|orvan|ORVAN:%7C%7C",
       "/home/ada",
       {"orvan", "ORVAN:%7C%7C"}},
      {"/home/ada",
       {"orvan", "a|orvan://settings"},
       "/home/ada|orvan|",
       "/home/ada",
       {"orvan", ""}},
      {"/home/ada", {"orvan", "|", "x"}, "/home/ada|orvan||x", "/home/ada", {"orvan", "", "x"}},
      {"/tmp/a|orvan://settings", {"orvan"}, "|orvan", "", {"orvan"}},
  };
  for (const auto& c : cases) {
    const std::string text = handover_text(c.cwd, c.args);
    EXPECT_EQ(text, c.text);
    const HandOver back = parse_handover_text(text);
    EXPECT_EQ(back.cwd, c.parsed_cwd) << text;
    EXPECT_EQ(back.args, c.parsed_args) << text;
  }
}

TEST(HandOver, TheActivationTokenGoesLastAndComesBackApart) {
  struct Case {
    std::string token;
    std::string text;
    std::string parsed_token;
  };
  const std::string big(600, 'a');
  const Case cases[] = {
      {"kwin-4711_TIME123", "/home/ada|orvan|--activation-token=kwin-4711_TIME123",
       "kwin-4711_TIME123"},
      {"", "/home/ada|orvan", ""},
      // Nothing that could split the text, end a line or carry control bytes goes over.
      {"a|b", "/home/ada|orvan", ""},
      {"a b", "/home/ada|orvan", ""},
      {"a\nb", "/home/ada|orvan", ""},
      {"a\x01"
       "b",
       "/home/ada|orvan", ""},
      {"ç", "/home/ada|orvan", ""},
      {big, "/home/ada|orvan", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const std::string text = handover_text("/home/ada", {"orvan"}, c.token);
    EXPECT_EQ(text, c.text);
    const HandOver back = parse_handover_text(text);
    EXPECT_EQ(back.activation_token, c.parsed_token);
    EXPECT_EQ(back.args, (std::vector<std::string>{"orvan"}));
  }
  // Wherever it stands, and whatever an older copy made of it: never an argument.
  const HandOver marked = parse_handover_text("/x|orvan|--activation-token=t|orvan://quick");
  EXPECT_EQ(marked.activation_token, "t");
  EXPECT_EQ(marked.args, (std::vector<std::string>{"orvan", "orvan://quick"}));
  // A user's argument of the token's form is no token: it goes over empty (found by fuzzing).
  const std::string sent =
      handover_text("/x", {"orvan", "--activation-token=/usr/bin/x", "a"}, "t");
  EXPECT_EQ(sent, "/x|orvan||a|--activation-token=t");
  EXPECT_EQ(parse_handover_text(sent).activation_token, "t");
  EXPECT_EQ(parse_handover_text(sent).args, (std::vector<std::string>{"orvan", "", "a"}));
  const HandOver bad = parse_handover_text("/x|orvan|--activation-token=\x7f");
  EXPECT_EQ(bad.activation_token, "");
  EXPECT_EQ(bad.args, (std::vector<std::string>{"orvan"}));
}

// Text from a copy of an older version, which sent "|" as it was.
TEST(HandOver, ReadsEveryBarAsASeparator) {
  const HandOver parsed = parse_handover_text("/home/ada|orvan|a|b||");
  EXPECT_EQ(parsed.cwd, "/home/ada");
  EXPECT_EQ(parsed.args, (std::vector<std::string>{"orvan", "a", "b", "", ""}));
}

}  // namespace
}  // namespace orvan
