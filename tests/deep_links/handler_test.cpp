/*
 * Checks how handle_links turns a list of link texts into calls on a set of targets, log entries,
 * and one answer on whether another window was involved. Recorded supplies the targets, and its
 * callbacks append to a single list, so a test sees both the calls and their order. The log goes
 * to a temporary folder and is read back through log_messages.
 */
#include "deep_links/handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace orvan::deep_links {
namespace {

using test_support::log_messages;
using test_support::ScopedTempDir;

// Every call the links lead to, in order, as text.
struct Recorded {
  std::vector<std::string> calls;
  // The callbacks hold a pointer to this object, so it must outlive the targets and stay where it
  // is. They are matched to the fields by position, and a swap of two with the same signature
  // would still compile.
  Targets targets() {
    return {
        [this](const std::string& path) { calls.push_back("navigate " + path); },
        [this] { calls.push_back("settings"); },
        [this] { calls.push_back("toggle palette"); },
        [this](const std::string& q) { calls.push_back("palette " + q); },
        [this](const std::string& text) { calls.push_back("chat " + text); },
        [this] { calls.push_back("toggle main"); },
        [this] { calls.push_back("screenshot"); },
    };
  }
};

TEST(HandleLinks, EachLinkIsLoggedAndLeadsToItsActionInOrder) {
  ScopedTempDir local;
  const Log log(local.path());
  Recorded recorded;
  const bool other_window = handle_links(
      {"orvan://open?path=/studio", "orvan://studio/42", "orvan://quick", "orvan://quick?ask=1",
       "orvan://quick?q=Merhaba&ask=1", "orvan://quick?q=a+b&send=1", "orvan://quick?q=x&ask=true",
       "orvan://settings", "orvan:", "orvan://toggle", "orvan://screenshot"},
      recorded.targets(), log);
  // A quick link without a question toggles the palette, even with ask=1. A question goes to the
  // palette only with ask=1 and to the chat otherwise: ask=true does not count, so x ends up in
  // the chat.
  EXPECT_EQ(recorded.calls,
            (std::vector<std::string>{"navigate /studio", "navigate /studio/42", "toggle palette",
                                      "toggle palette", "palette Merhaba", "chat a b", "chat x",
                                      "settings", "navigate /", "toggle main", "screenshot"}));
  // One such link is enough for the whole list, though others here only navigate.
  EXPECT_TRUE(other_window);
  const auto messages = log_messages(local.path());
  ASSERT_EQ(messages.size(), 11u);
  EXPECT_EQ(messages[0], "derin bağlantı: orvan://open?path=/studio");
  EXPECT_EQ(messages[5], "derin bağlantı: orvan://quick?q=a+b&send=1");
  EXPECT_EQ(messages[8], "derin bağlantı: orvan:");
}

TEST(HandleLinks, AnUnreadableLinkIsLoggedAndTheNextStillHandled) {
  ScopedTempDir local;
  const Log log(local.path());
  Recorded recorded;
  handle_links({"orvan://[bad", "orvan://settings"}, recorded.targets(), log);
  // The bad link leads to no call and does not stop the loop. It still leaves an entry, with
  // wording of its own, ahead of the next link's.
  EXPECT_EQ(recorded.calls, std::vector<std::string>{"settings"});
  EXPECT_EQ(log_messages(local.path()),
            (std::vector<std::string>{"derin bağlantı okunamadı: orvan://[bad",
                                      "derin bağlantı: orvan://settings"}));
}

TEST(HandleLinks, TellsWhetherALinkLedToAWindowOtherThanTheMainWindow) {
  ScopedTempDir local;
  const Log log(local.path());
  Recorded recorded;
  const struct {
    std::vector<std::string> links;
    // Navigation, chat and an unreadable link leave this false, as does an empty list. One
    // settings link after a navigation turns it true.
    bool other_window;
  } cases[] = {
      {{"orvan://studio/1", "orvan://quick?q=x&send=1", "orvan://quick?q=x", "orvan://[bad"},
       false},
      {{"orvan://studio/1", "orvan://settings"}, true},
      {{"orvan://quick"}, true},
      {{"orvan://quick?q=x&ask=1"}, true},
      // The main window must not come forward again over its own toggle or a screen pick.
      {{"orvan://toggle"}, true},
      {{"orvan://screenshot"}, true},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handle_links(c.links, recorded.targets(), log), c.other_window) << c.links.size();
  }
}

}  // namespace
}  // namespace orvan::deep_links
