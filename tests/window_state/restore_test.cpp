/*
 * Checks how a saved window record turns into a plan for putting the window back on the monitors
 * now present. The visibility rule in shows_on is pinned first with values on both sides of each
 * limit; plan_restore is then fed records and monitor lists, and its position, size and flags are
 * compared. The input is plain data built around two fixed monitors, so expected places can be
 * worked out by hand. An empty position or size in a plan means that the window keeps the one it
 * was created with.
 */
#include "window_state/restore.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orvan::window_state {
namespace {

using platform::Monitor;
using platform::Rect;

// 1920×1080 with a 30 px panel at the top; a second monitor of 1280×1024 to its left.
const Monitor kPrimary{{0, 30, 1920, 1050}, true};
// Its area starts at y 0, while the primary's starts at 30, so a top edge at y 10 is acceptable
// here and too high there.
const Monitor kLeft{{-1280, 0, 1280, 1024}, false};

// The previous place is 5 px off the current one on purpose: a plan that took prev_x and prev_y
// for a window in its normal state would miss the expected position.
WindowRecord normal_at(int x, int y, unsigned width = 1200, unsigned height = 820) {
  WindowRecord r;
  r.width = width;
  r.height = height;
  r.x = x;
  r.y = y;
  r.prev_x = x - 5;
  r.prev_y = y - 5;
  return r;
}

TEST(ShowsOn, NeedsTheTopEdgeAndEnoughOfTheWindowOnTheArea) {
  const Rect area{0, 30, 1920, 1050};
  struct Case {
    std::string_view name;
    Rect window;
    bool shows;
  };
  // The limits are 100 px of width and 50 px of height, capped at the window's own size. The area
  // ends at x 1920, so a window at 1820 shows 100 px and one at 1821 shows 99. The 60×20 window
  // passes when all of it is inside and fails at x 1890, where 30 of its 60 px show.
  const Case cases[] = {
      {"inside", {100, 100, 1200, 820}, true},
      {"at the corner", {0, 30, 1920, 1050}, true},
      {"larger than the area", {0, 30, 4000, 3000}, true},
      {"top edge above the area", {100, 29, 1200, 820}, false},
      {"100 px left on the right", {1820, 100, 1200, 820}, true},
      {"99 px left on the right", {1821, 100, 1200, 820}, false},
      {"100 px left on the left", {-1100, 100, 1200, 820}, true},
      {"99 px left on the left", {-1101, 100, 1200, 820}, false},
      {"50 px left at the bottom", {100, 1030, 1200, 820}, true},
      {"49 px left at the bottom", {100, 1031, 1200, 820}, false},
      {"far away", {10000, 10000, 1200, 820}, false},
      {"small window fully inside", {10, 40, 60, 20}, true},
      {"small window half outside", {1890, 40, 60, 20}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shows_on(c.window, area), c.shows) << c.name;
}

TEST(PlanRestore, NothingForARecordWithoutGeometry) {
  // A flag alone is not enough to make a plan: with size and place all zero, even the maximised
  // state is dropped.
  WindowRecord empty;
  empty.maximized = true;
  EXPECT_EQ(plan_restore(empty, std::vector{kPrimary}), std::nullopt);
}

// Centring uses the work area: (1920 - 1200) / 2 = 360 and 30 + (1050 - 820) / 2 = 145. In the row
// with the 6472 px window, the right edge is at -5336 + 6472 = 1136, so it shows on the primary;
// cut to 1920 px it would end at -3416, off both monitors, hence the move to x 0.
TEST(PlanRestore, PutsTheWindowBackAgainstTheMonitorLayout) {
  struct Case {
    std::string_view name;
    WindowRecord record;
    std::vector<Monitor> monitors;
    std::optional<Point> position;
    std::optional<Size> size = std::nullopt;  // none: the saved size
  };
  // While maximised, x and y hold the maximised place and prev_x and prev_y the normal one, so
  // only the latter may decide the position and whether a monitor still shows it.
  WindowRecord maximized = normal_at(0, 30);
  maximized.maximized = true;
  maximized.prev_x = -1200;
  maximized.prev_y = 50;
  WindowRecord maximized_gone = maximized;
  maximized_gone.prev_x = -5000;
  const Case cases[] = {
      {"one monitor", normal_at(300, 200), {kPrimary}, Point{300, 200}},
      {"on the second monitor", normal_at(-1250, 10), {kPrimary, kLeft}, Point{-1250, 10}},
      {"second monitor removed: centred on the primary",
       normal_at(-1250, 10),
       {kPrimary},
       Point{360, 145}},
      {"partly visible, enough", normal_at(1800, 500), {kPrimary}, Point{1800, 500}},
      {"partly visible, too little", normal_at(1900, 500), {kPrimary}, Point{360, 145}},
      {"title bar under the panel", normal_at(300, 0), {kPrimary}, Point{360, 145}},
      {"primary listed second", normal_at(9000, 9000), {kLeft, kPrimary}, Point{360, 145}},
      {"no primary: the first monitor", normal_at(9000, 9000), {kLeft}, Point{-1240, 102}},
      {"larger than the primary: its work area",
       normal_at(9000, 9000, 2500, 1500),
       {kPrimary},
       Point{0, 30},
       Size{1920, 1050}},
      {"larger than the monitor it is on: cut to it",
       normal_at(-1280, 0, 4000, 900),
       {kPrimary, kLeft},
       Point{-1280, 0},
       Size{1280, 900}},
      {"cut, and what showed went with the cut: moved into the area",
       normal_at(-5336, 40, 6472, 900),
       {kPrimary, kLeft},
       Point{0, 40},
       Size{1920, 900}},
      {"larger, no monitor known: kept", normal_at(0, 0, 32767, 32767), {}, std::nullopt},
      {"no monitor known: stays where created", normal_at(9000, 9000), {}, std::nullopt},
      {"maximised: back to the normal place", maximized, {kPrimary, kLeft}, Point{-1200, 50}},
      {"maximised, normal place gone", maximized_gone, {kPrimary, kLeft}, Point{360, 145}},
  };
  for (const auto& c : cases) {
    auto plan = plan_restore(c.record, c.monitors);
    ASSERT_TRUE(plan) << c.name;
    EXPECT_EQ(plan->position, c.position) << c.name;
    // A row without a size of its own still has its size checked, against the saved one. The casts
    // lose nothing, as the widths and heights in the table stay at or below 32767.
    const Size saved_size{static_cast<int>(c.record.width), static_cast<int>(c.record.height)};
    EXPECT_EQ(plan->size, c.size.value_or(saved_size)) << c.name;
  }
}

// The window goes to its normal place and size first, so that it returns there from the full
// screen; x and y are where the full screen put it.
TEST(PlanRestore, AFullScreenWindowStartsFromItsNormalPlace) {
  WindowRecord r = normal_at(0, 30, 1000, 700);
  r.prev_x = 300;
  r.prev_y = 200;
  r.fullscreen = true;
  auto plan = plan_restore(r, std::vector{kPrimary});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->position, (Point{300, 200}));
  EXPECT_EQ(plan->size, (Size{1000, 700}));
  EXPECT_TRUE(plan->fullscreen);
}

TEST(PlanRestore, CarriesTheStateFlags) {
  WindowRecord r = normal_at(100, 100);
  r.maximized = true;
  // The normal place is read from here because the record is maximised.
  r.prev_x = 100;
  r.prev_y = 100;
  r.fullscreen = true;
  r.decorated = false;
  r.visible = false;
  auto plan = plan_restore(r, std::vector{kPrimary});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->maximize);
  EXPECT_TRUE(plan->fullscreen);
  EXPECT_FALSE(plan->decorated);
  EXPECT_FALSE(plan->show_and_focus);

  // The opposite value of each flag is checked too, so a plan that ignored the record and returned
  // constants would fail.
  auto normal = plan_restore(normal_at(100, 100), std::vector{kPrimary});
  ASSERT_TRUE(normal);
  EXPECT_FALSE(normal->maximize);
  EXPECT_FALSE(normal->fullscreen);
  EXPECT_TRUE(normal->decorated);
  EXPECT_TRUE(normal->show_and_focus);
}

// With positioned false the saved place is neither used nor judged against the monitors. The size
// is still limited by the primary's work area, even though the left monitor is listed first:
// 32767×32767 becomes 1920×1050.
TEST(PlanRestore, WhereTheDesktopPlacesWindowsOnlySizeAndStateComeBack) {
  const struct {
    std::string_view name;
    WindowRecord record;
    std::optional<Size> size;
  } cases[] = {
      {"a place of an X11 session", normal_at(-1200, 50), Size{1200, 820}},
      {"a place no monitor shows", normal_at(9000, 9000), Size{1200, 820}},
      {"larger than the primary's work area", normal_at(0, 0, 32767, 32767), Size{1920, 1050}},
  };
  for (const auto& c : cases) {
    auto plan = plan_restore(c.record, std::vector{kLeft, kPrimary}, /*positioned=*/false);
    ASSERT_TRUE(plan) << c.name;
    EXPECT_EQ(plan->position, std::nullopt) << c.name;
    EXPECT_EQ(plan->size, c.size) << c.name;
    EXPECT_TRUE(plan->show_and_focus) << c.name;
  }
  WindowRecord maximized = normal_at(0, 0);
  maximized.maximized = true;
  auto plan = plan_restore(maximized, std::vector{kPrimary}, /*positioned=*/false);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->maximize);
  EXPECT_EQ(plan->position, std::nullopt);
}

// Zero width and height mean that no size was saved, which must not turn into a request for a 0×0
// window.
TEST(PlanRestore, PlaceWithoutSizeKeepsTheCreatedSize) {
  WindowRecord r;
  r.x = 200;
  r.y = 300;
  auto plan = plan_restore(r, std::vector{kPrimary});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->position, (Point{200, 300}));
  EXPECT_EQ(plan->size, std::nullopt);
}

}  // namespace
}  // namespace orvan::window_state
