/*
 * Exercises the registries for window events and menu items by registering lambdas that append to
 * a local vector. The vector shows which callbacks ran and in what order, while the returned
 * verdict or bool shows the combined result. ElementsAre compares the whole vector, so it is
 * cleared between events.
 */
#include "host/registries.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvan::host {
namespace {

using platform::EventVerdict;
using platform::ProcessEnd;
using platform::WindowEventKind;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(WindowRules, RunOnlyForTheirWindowAndAnyRuleMayPreventTheClose) {
  WindowRules rules;
  std::vector<std::string> ran;
  rules.add("main", [&](WindowEventKind) {
    ran.push_back("main: first");
    return EventVerdict::PreventClose;
  });
  rules.add("main", [&](WindowEventKind) {
    ran.push_back("main: second");
    return EventVerdict::Proceed;
  });
  rules.add("quick", [&](WindowEventKind) {
    ran.push_back("quick");
    return EventVerdict::Proceed;
  });

  // One PreventClose decides the result, but it does not stop the run: the second rule still
  // executes, and its Proceed does not overwrite the earlier verdict.
  EXPECT_EQ(rules.apply({"main", WindowEventKind::CloseRequested}), EventVerdict::PreventClose);
  EXPECT_THAT(ran, ElementsAre("main: first", "main: second"));
  ran.clear();
  EXPECT_EQ(rules.apply({"quick", WindowEventKind::FocusLost}), EventVerdict::Proceed);
  EXPECT_THAT(ran, ElementsAre("quick"));
  ran.clear();
  // A label without rules gives Proceed.
  EXPECT_EQ(rules.apply({"settings", WindowEventKind::CloseRequested}), EventVerdict::Proceed);
  EXPECT_THAT(ran, IsEmpty());
}

TEST(WindowRules, EveryWindowRulesSeeTheWholeEventOfAnyWindow) {
  WindowRules rules;
  std::vector<std::string> ran;
  rules.add("main", [&](WindowEventKind) {
    ran.push_back("main");
    return EventVerdict::Proceed;
  });
  rules.add_for_every_window([&](const platform::WindowEvent& event) {
    ran.push_back("every: " + event.label + " " + event.address);
    return event.kind == WindowEventKind::CloseRequested ? EventVerdict::PreventClose
                                                         : EventVerdict::Proceed;
  });

  EXPECT_EQ(rules.apply({"main", WindowEventKind::WebProcessTerminated, "https://a.example/",
                         ProcessEnd::Crashed}),
            EventVerdict::Proceed);
  EXPECT_THAT(ran, ElementsAre("main", "every: main https://a.example/"));
  ran.clear();
  // No rule is registered for "quick", so the verdict comes from the every-window rule alone. The
  // event has no address, hence the trailing space in the expected text.
  EXPECT_EQ(rules.apply({"quick", WindowEventKind::CloseRequested}), EventVerdict::PreventClose);
  EXPECT_THAT(ran, ElementsAre("every: quick "));
}

TEST(MenuActions, RunTheActionOfTheItemOnly) {
  MenuActions menu;
  std::vector<std::string> ran;
  menu.add("show", [&] { ran.push_back("show"); });
  menu.add("quit", [&] { ran.push_back("quit"); });
  EXPECT_TRUE(menu.run("show"));
  // Item names match exactly, case included; an unknown or empty name returns false and runs
  // nothing.
  EXPECT_FALSE(menu.run("Show"));
  EXPECT_FALSE(menu.run(""));
  EXPECT_THAT(ran, ElementsAre("show"));
}

}  // namespace
}  // namespace orvan::host
