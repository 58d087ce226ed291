/*
 * Checks when a page that has left full screen may take it again, on a clock the tests set by hand
 * instead of waiting. Each test builds a gate on that clock, reports a leaving with left, moves
 * the time on and asks may_enter. Leavings count per window name, so a window that left nothing
 * gets in without a click.
 */
#include "browsing/fullscreen_gate.h"

#include <chrono>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace orvan::browsing {
namespace {

using std::chrono::milliseconds;

TEST(FullscreenGate, RightAfterLeavingOnlyAClickLetsThePageBackIn) {
  struct Case {
    std::string_view name;
    std::optional<milliseconds> left;  // when the page's full screen ended
    milliseconds asked;
    bool clicked_since_left;
    bool enters;
  };
  // The wait is ten seconds and its last moment counts as over: after leaving at 1000 ms, a key is
  // refused at 10999 and let in at 11000.
  const Case cases[] = {
      {"never in the full screen before", std::nullopt, milliseconds(0), false, true},
      {"a key right after leaving", milliseconds(1000), milliseconds(1200), false, false},
      {"a key just inside the wait", milliseconds(1000), milliseconds(10999), false, false},
      {"a key once the wait is over", milliseconds(1000), milliseconds(11000), false, true},
      {"a click right after leaving", milliseconds(1000), milliseconds(1200), true, true},
  };
  for (const auto& c : cases) {
    std::chrono::steady_clock::time_point now{};
    // The lambda reads now by reference, so assigning to now moves the gate's clock.
    FullscreenGate gate([&now] { return now; });
    if (c.left) {
      now = std::chrono::steady_clock::time_point{} + *c.left;
      gate.left("main");
    }
    now = std::chrono::steady_clock::time_point{} + c.asked;
    EXPECT_EQ(gate.may_enter("main", c.clicked_since_left), c.enters) << c.name;
    EXPECT_TRUE(gate.may_enter("other", false)) << c.name << ": another window left nothing";
  }
}

TEST(FullscreenGate, EachLeavingStartsTheWaitAgain) {
  std::chrono::steady_clock::time_point now{};
  FullscreenGate gate([&now] { return now; });
  gate.left("main");
  now += FullscreenGate::kClickNeededFor;
  ASSERT_TRUE(gate.may_enter("main", false));
  // The first wait has just run out here, so the refusal 500 ms later can only come from a new
  // one.
  gate.left("main");
  now += milliseconds(500);
  EXPECT_FALSE(gate.may_enter("main", false));
}

}  // namespace
}  // namespace orvan::browsing
