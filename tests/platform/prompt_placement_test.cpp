// Where a question goes so that its accepting button is not under the pointer.
#include <vector>

#include <gtest/gtest.h>

#include "platform/prompt_placement.h"

namespace orvan::platform {
namespace {

// A question of 400 × 150 whose button lies at 280,100 (90 × 30) inside it.
constexpr QuestionLayout kLayout{400, 150, {280, 100, 90, 30}};
constexpr Rect kScreen{0, 0, 1920, 1080};

struct Case {
  const char* what;
  Point preferred;
  Point pointer;
  Rect area;
  Point expected;
};

TEST(ClearOfPointer, MovesTheQuestionJustEnoughAndOnlyWhenTheButtonIsUnderThePointer) {
  const std::vector<Case> cases = {
      {"pointer far away", {760, 465}, {10, 10}, kScreen, {760, 465}},
      {"pointer over the question but off the button", {760, 465}, {800, 500}, kScreen, {760, 465}},
      // The button spans 1040..1129 × 565..594 there; its guard 1024..1145 × 549..610.
      {"pointer on the button's middle: up, the shortest way",
       {760, 465},
       {1085, 580},
       kScreen,
       {760, 434}},
      {"pointer just outside the guard", {760, 465}, {1085, 611}, kScreen, {760, 465}},
      {"pointer on the guard's lowest row", {760, 465}, {1085, 610}, kScreen, {760, 464}},
      {"pointer on the guard's top row: down", {760, 465}, {1085, 549}, kScreen, {760, 466}},
      {"pointer on the guard's right column: left", {760, 465}, {1145, 560}, kScreen, {759, 465}},
      // No room above: down instead.
      {"at the top of the screen", {760, 0}, {1085, 115}, kScreen, {760, 32}},
      // No room above or below: sideways, the shorter way.
      {"in a screen as high as the question", {760, 0}, {1085, 115}, {0, 0, 1920, 150}, {699, 0}},
      {"in a screen as high as the question, near its right edge",
       {1520, 0},
       {1845, 115},
       {0, 0, 1920, 150},
       {1459, 0}},
      // Nowhere to go: it stays, and the delay before the buttons take input is what is left.
      {"in a screen the size of the question",
       {760, 465},
       {1085, 580},
       {760, 465, 400, 150},
       {760, 465}},
      {"on a second monitor", {2680, 465}, {3005, 580}, {1920, 0, 1920, 1080}, {2680, 434}},
  };
  for (const auto& c : cases) {
    const Point at = clear_of_pointer(c.preferred, kLayout, c.pointer, c.area);
    EXPECT_EQ(at, c.expected) << c.what << ": " << at.x << "," << at.y;
    if (!(c.area == Rect{760, 465, 400, 150})) {
      EXPECT_FALSE(accept_under(at, kLayout, c.pointer)) << c.what;
    }
  }
}

TEST(ClearOfPointer, TheGuardIsTheButtonAndItsClearanceAroundIt) {
  const Point at{100, 100};
  // The button covers 380..469 × 200..229.
  const std::vector<std::pair<Point, bool>> points = {
      {{380, 200}, true},
      {{469, 229}, true},
      {{380 - kPointerClearance, 200 - kPointerClearance}, true},
      {{469 + kPointerClearance, 229 + kPointerClearance}, true},
      {{380 - kPointerClearance - 1, 210}, false},
      {{470 + kPointerClearance, 210}, false},
      {{420, 200 - kPointerClearance - 1}, false},
      {{420, 230 + kPointerClearance}, false},
  };
  for (const auto& [pointer, under] : points) {
    EXPECT_EQ(accept_under(at, kLayout, pointer), under) << pointer.x << "," << pointer.y;
  }
}

}  // namespace
}  // namespace orvan::platform
