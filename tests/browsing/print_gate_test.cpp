/*
 * Checks how long a page has to wait before it may open another print dialog. A script of asks and
 * closes is played against a gate whose clock the test sets: page_asks answers whether the dialog
 * opens, user_asks reports one the user opened, and closed reports how a dialog ended. An open
 * dialog holds the page back, and its close starts a quiet time that grows while the user keeps
 * dismissing the page's dialogs. This state is kept per window.
 */
#include "browsing/print_gate.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orvan::browsing {
namespace {

using platform::PrintEnd;
using std::chrono::milliseconds;
using std::chrono::seconds;

// One step of a window's print dialogs, at a time from the start.
enum class Step { PageAsks, UserAsks, PageClosed, UserClosed };
// The defaults let a row give only what its step uses: end is passed on by the two closes, and
// opens is compared only when the page asks.
struct At {
  milliseconds time;
  Step step;
  PrintEnd end = PrintEnd::Dismissed;  // the closes
  bool opens = false;                  // PageAsks: whether the dialog opens
};

// An ask that is let through also changes the gate: it counts as an open dialog until the matching
// close, so the next ask at 300 ms is refused.
constexpr At ask(milliseconds t, bool opens) {
  return {t, Step::PageAsks, PrintEnd::Dismissed, opens};
}
constexpr At page_closed(milliseconds t, PrintEnd end = PrintEnd::Dismissed) {
  return {t, Step::PageClosed, end};
}

TEST(PrintGate, APageIsHeldBackAfterEachDialog) {
  struct Case {
    std::string_view name;
    std::vector<At> steps;
  };
  // The quiet time runs from the close, and an ask at its very end is let through. It is 10 s at
  // first and doubles with each dismissal in a row: closed at 1 s it ends at 11, closed at 12 it
  // lasts 20 s and ends at 32, closed at 33 it lasts 40 s and ends at 73. A print puts it back to
  // 10 s.
  const Case cases[] = {
      {"the first ask opens, a second waits while it is open",
       {ask(seconds(0), true), ask(milliseconds(300), false), ask(seconds(5), false)}},
      {"quiet for ten seconds after the user dismissed it",
       {ask(seconds(0), true), page_closed(seconds(2)), ask(milliseconds(2300), false),
        ask(milliseconds(11999), false), ask(seconds(12), true)}},
      {"after a print too, not doubled",
       {ask(seconds(0), true), page_closed(seconds(1), PrintEnd::Printed), ask(seconds(10), false),
        ask(seconds(11), true), page_closed(seconds(12), PrintEnd::Printed),
        ask(seconds(22), true)}},
      {"each dismissal in a row doubles the quiet time",
       {ask(seconds(0), true), page_closed(seconds(1)), ask(seconds(11), true),
        page_closed(seconds(12)), ask(seconds(31), false), ask(seconds(32), true),
        page_closed(seconds(33)), ask(seconds(72), false), ask(seconds(73), true)}},
      {"a print ends the doubling",
       {ask(seconds(0), true), page_closed(seconds(1)), ask(seconds(11), true),
        page_closed(seconds(12), PrintEnd::Printed), ask(seconds(22), true),
        page_closed(seconds(23)), ask(seconds(32), false), ask(seconds(33), true)}},
      {"the user's own dismissals do not double the page's quiet time",
       {ask(seconds(0), true),
        page_closed(seconds(1)),
        {seconds(11), Step::UserAsks},
        {seconds(12), Step::UserClosed},
        ask(seconds(21), false),
        ask(seconds(22), true)}},
      {"the user's own dialog: the page waits while it is open and after it closed",
       {{seconds(0), Step::UserAsks},
        ask(seconds(1), false),
        {seconds(2), Step::UserClosed},
        ask(seconds(11), false),
        ask(seconds(12), true)}},
  };
  for (const auto& c : cases) {
    std::chrono::steady_clock::time_point now{};
    PrintGate gate([&now] { return now; });
    for (const At& at : c.steps) {
      // Step times count from the start of the case, so the clock is set to them and not moved on
      // by them.
      now = std::chrono::steady_clock::time_point{} + at.time;
      switch (at.step) {
        case Step::PageAsks:
          EXPECT_EQ(gate.page_asks("main"), at.opens) << c.name << " at " << at.time.count();
          break;
        case Step::UserAsks:
          gate.user_asks("main");
          break;
        case Step::PageClosed:
          // The flag tells whose dialog closed. Only a dismissal of the page's own dialog counts
          // towards the doubling, though a close of either kind starts a quiet time.
          gate.closed("main", true, at.end);
          break;
        case Step::UserClosed:
          gate.closed("main", false, at.end);
          break;
      }
    }
  }
}

TEST(PrintGate, TheQuietTimeStopsGrowingAtFiveMinutes) {
  std::chrono::steady_clock::time_point now{};
  PrintGate gate([&now] { return now; });
  // Without a ceiling the twelfth dismissal would ask for 10 s doubled eleven times, 20480 s. Each
  // next ask succeeds after kLongestQuiet, so no wait in the loop is longer than that.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(gate.page_asks("main")) << i;
    gate.closed("main", true, PrintEnd::Dismissed);
    now += PrintGate::kLongestQuiet;
  }
  // The loop stopped one longest wait after the last close. A second earlier the page must still
  // be refused, which shows that the wait really grew up to the ceiling.
  now -= seconds(1);
  EXPECT_FALSE(gate.page_asks("main"));
}

TEST(PrintGate, EachWindowWaitsForItsOwnDialogs) {
  std::chrono::steady_clock::time_point now{};
  PrintGate gate([&now] { return now; });
  // The clock stands still in this test, so only the window's name can make the difference: the
  // dialog open in main does not hold back the other window.
  ASSERT_TRUE(gate.page_asks("main"));
  EXPECT_TRUE(gate.page_asks("other"));
  gate.closed("main", true, PrintEnd::Dismissed);
  gate.closed("other", true, PrintEnd::Dismissed);
  EXPECT_FALSE(gate.page_asks("main"));
}

}  // namespace
}  // namespace orvan::browsing
