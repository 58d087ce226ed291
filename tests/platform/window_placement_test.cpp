/*
 * Checks, on tables of plain rectangles and with no display needed, which monitor a point belongs
 * to and where a window's top left corner goes to centre it in an area.
 */
#include "platform/window_placement.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace orvan::platform {
namespace {

TEST(MonitorAt, TakesTheMonitorUnderThePointElseTheNearest) {
  // Two monitors side by side, the right one lower and with a gap before it.
  const std::vector<Rect> areas{{0, 0, 1600, 1000}, {1700, 200, 1280, 800}};
  struct Case {
    const char* what;
    Point point;
    std::optional<std::size_t> monitor;
  };
  const Case cases[] = {
      {"inside the left one", {400, 500}, 0},
      {"its last pixel", {1599, 999}, 0},
      {"the right one's first pixel", {1700, 200}, 1},
      {"inside the right one", {2500, 900}, 1},
      {"in the gap, nearer the left one", {1640, 500}, 0},
      {"in the gap, nearer the right one", {1660, 500}, 1},
      {"above the right one, off every monitor", {2000, 50}, 1},
      {"left of everything", {-300, 400}, 0},
  };
  // The gap runs from x 1600 to 1699: a point at 1640 is 41 from the left monitor's last column
  // and 60 from the right one's first, while at 1660 it is 61 against 40.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(monitor_at(areas, c.point), c.monitor);
  }
  // Without monitors there is no nearest one, hence no index.
  EXPECT_EQ(monitor_at({}, {0, 0}), std::nullopt);
}

TEST(CentredIn, CentresTheWindowAndKeepsTheTopLeftOfALargerOne) {
  struct Case {
    const char* what;
    Rect area;
    int width;
    int height;
    Point corner;
  };
  const Case cases[] = {
      {"the palette on a monitor at the origin", {0, 0, 1600, 1000}, 720, 130, {440, 435}},
      {"on a monitor to the right, below a panel", {1600, 30, 1600, 970}, 720, 130, {2040, 450}},
      {"an odd remainder rounds towards the top left", {0, 0, 1001, 601}, 100, 100, {450, 250}},
      {"as large as the area", {10, 20, 720, 640}, 720, 640, {10, 20}},
      {"larger than the area", {10, 20, 600, 400}, 720, 640, {10, 20}},
      {"at a negative origin", {-1600, -200, 1600, 1000}, 720, 420, {-1160, 90}},
  };
  // The corner is the area's origin plus half the spare room: 1600 + (1600 - 720) / 2 = 2040
  // across and 30 + (970 - 130) / 2 = 450 down. A window larger than the area has negative room,
  // which counts as none, so its top left stays in view.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(centred_in(c.area, c.width, c.height), c.corner);
  }
}

}  // namespace
}  // namespace orvan::platform
