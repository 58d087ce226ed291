/*
 * Checks how read_link turns a link text into an action and a serialised form, and how
 * link_arguments picks links out of a command line. The table of forms compares whole actions, so
 * a field that should have stayed unset counts as much as the ones that were set. The remaining
 * tests cover the serialised text, the refusals and the choice of arguments.
 */
#include "deep_links/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan::deep_links {
namespace {

using Kind = Action::Kind;

// Leaves the fields after the path at their defaults, so a navigation that also carried a question
// or a flag would not compare equal.
Action navigate(std::string path) {
  return {Kind::navigate, std::move(path)};
}
Action quick(std::string question, bool ask = false, bool send = false) {
  return {Kind::quick, "", std::move(question), ask, send};
}

TEST(ReadLink, EachFormGivesItsAction) {
  // A host that is no known word becomes the start of the path: studio/42 gives /studio/42. Query
  // values are decoded, so %2F%23 turns into /#, while a path keeps its escapes. A flag is set
  // only by the exact value 1, so neither true nor 01 will do.
  const struct {
    std::string_view link;
    Action action;
  } cases[] = {
      {"orvan://open?path=/studio", navigate("/studio")},
      {"orvan://open", navigate("/")},
      {"orvan:", navigate("/")},
      {"orvan:quick", navigate("/")},  // no host: an opaque path is no host
      {"orvan:///x", navigate("/")},   // the empty host ignores the path
      {"orvan://?path=/a", navigate("/a")},
      {"orvan://open?path=%2F%23session%3Dabc1", navigate("/#session=abc1")},
      {"orvan://open?path=/a&path=/b", navigate("/b")},  // the last value counts
      {"orvan://open?path=", navigate("")},
      {"orvan://open/ignored?x=1", navigate("/")},
      {"orvan://studio/42", navigate("/studio/42")},
      {"orvan://studio/42?path=/x#frag", navigate("/studio/42")},  // query dropped
      {"orvan://Studio/%C4%9F", navigate("/Studio/%C4%9F")},       // host case kept, path encoded
      {"orvan://studio/a/../b", navigate("/studio/b")},
      {"orvan://OPEN?path=/x", navigate("/OPEN")},  // hosts compare exactly
      {"orvan://quick", quick("")},
      {"orvan://quick?ask=1", quick("", true)},
      {"orvan://quick?q=Merhaba&ask=1", quick("Merhaba", true)},
      {"orvan://quick?q=Merhaba&send=1", quick("Merhaba", false, true)},
      {"orvan://quick?q=x&ask=true", quick("x")},
      {"orvan://quick?q=x&send=1&ask=01", quick("x", false, true)},
      {"orvan://quick?q=a+b&send=1", quick("a b", false, true)},
      {"orvan://quick?q=%C4%9F%C3%BC%C5%9F%0A%22&q=son", quick("son")},
      {"orvan://quick?q=%C4%9F%C3%BC%C5%9F%0A%22", quick("ğüş\n\"")},
      {"orvan://settings", {Kind::settings}},
      {"orvan://settings/x?y=1", {Kind::settings}},
      {"ORVAN://settings", {Kind::settings}},
      {"orvan://toggle", {Kind::toggle}},
      {"orvan://toggle/x?q=1", {Kind::toggle}},
      {"orvan://screenshot", {Kind::screenshot}},
      {"orvan://Screenshot", navigate("/Screenshot")},
  };
  for (const auto& c : cases) {
    auto link = read_link(c.link, "orvan");
    // The message is evaluated only on failure, so the error is not asked for when there is a
    // link. Stopping here also guards the dereference below.
    ASSERT_TRUE(link) << c.link << ": " << link.error();
    EXPECT_EQ(link->action, c.action) << c.link;
  }
}

TEST(ReadLink, LogsTheSerialisedLink) {
  // The scheme becomes lower case and the space in the query turns into %20.
  EXPECT_EQ(read_link("ORVAN://quick?q=a b", "orvan")->href, "orvan://quick?q=a%20b");
  EXPECT_EQ(read_link("orvan:", "orvan")->href, "orvan:");
}

TEST(ReadLink, RefusesWhatIsNoLinkOfTheScheme) {
  // The scheme has to match in full, so one letter fewer or more is refused. The last three have
  // the right scheme but a host or port that cannot be parsed: an open bracket, a space, and a
  // port above 65535.
  for (std::string_view text : {"", "orvan", "orva:x", "http://quick", "orvanx://quick",
                                "orvan://[bad", "orvan://a b/", "orvan://h:99999/"}) {
    EXPECT_FALSE(read_link(text, "orvan")) << text;
  }
}

TEST(LinkArguments, OnlyArgumentsNamingTheScheme) {
  const std::vector<std::string> args = {"/usr/bin/orvan-desktop",
                                         "--flag",
                                         "orvan://quick",
                                         "Orvan:settings",
                                         "https://x",
                                         "orvan",
                                         "orvan://[bad"};
  // Only the scheme and its colon decide, in either case, and the text is passed on unchanged. The
  // malformed link is therefore kept although read_link refuses it, while the bare word without a
  // colon is left out.
  EXPECT_EQ(link_arguments(args, "orvan"),
            (std::vector<std::string>{"orvan://quick", "Orvan:settings", "orvan://[bad"}));
}

}  // namespace
}  // namespace orvan::deep_links
