/*
 * Covers the zoom levels from a single step to the file that keeps them. zoom_in and zoom_out move
 * between fixed steps, zoom_key turns a page's address into the origin its level is kept under,
 * and the file functions turn a map of origins and levels into JSON and back. Reading is lenient
 * about single entries but refuses a text that is not a JSON object. Writing over an existing file
 * replaces the levels and keeps the entries that are none.
 */
#include "browsing/zoom.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "browsing/zoom_file.h"
#include "support/written_over.h"

namespace orvan::browsing {
namespace {

// in and out are the levels one zoom_in and one zoom_out must reach when starting at from.
struct StepCase {
  double from;
  double in;
  double out;
};

TEST(Zoom, StepsThroughTheBrowserLevelsWithinTheBounds) {
  // 1.1000001 has to count as the step 1.1: taken literally, zooming out would land on 1.1 instead
  // of 1.0. 1.15 is far enough away to lie between two steps, so it goes out to 1.1 and in to 1.2.
  const StepCase cases[] = {
      {1.0, 1.1, 0.9},
      {1.1, 1.2, 1.0},
      {0.9, 1.0, 0.8},
      {0.5, 0.67, 0.3},
      {0.67, 0.8, 0.5},
      {1.33, 1.5, 1.2},
      {2.4, 3.0, 2.0},
      // The bounds stay.
      {0.3, 0.5, 0.3},
      {3.0, 3.0, 2.4},
      // A level between steps (written by hand) goes to the neighbouring steps.
      {1.15, 1.2, 1.1},
      {0.31, 0.5, 0.3},
      // Digits a level picked up on the way still count as the step.
      {1.1000001, 1.2, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoom_out(c.from), c.out) << c.from;
  }
  // From either end, every step is reached once.
  int steps = 0;
  // The loop counts moves, not levels, so the starting level is added below. The limit of 100 ends
  // it should zoom_in ever stay on the same level below the maximum.
  for (double level = kMinZoom; level < kMaxZoom && steps < 100; level = zoom_in(level)) ++steps;
  EXPECT_EQ(steps + 1, static_cast<int>(kZoomSteps.size()));
  EXPECT_DOUBLE_EQ(kMinZoom, 0.3);
  EXPECT_DOUBLE_EQ(kMaxZoom, 3.0);
}

TEST(Zoom, KeysALevelByTheOriginOfTheWebPage) {
  // Path, query, fragment and the scheme's default port fall away and the host becomes lower case,
  // so all pages of a site share one key: port 443 disappears from an https address while 8443
  // stays. Addresses of the app itself, about: and file: get no key.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:48160/studio?x=1#y", "http://127.0.0.1:48160"},
      {"https://orvan.example/", "https://orvan.example"},
      {"https://orvan.example:443/chat", "https://orvan.example"},
      {"https://ORVAN.example:8443/", "https://orvan.example:8443"},
      {"http://localhost:8787/a/b", "http://localhost:8787"},
      {"orvan-app://app/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///etc/hostname", std::nullopt},
      {"", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(zoom_key(address), key) << address;
}

TEST(Zoom, PercentText) {
  // The sign goes in front, as Turkish writes it. The number has to be rounded, because 1.1 * 100
  // comes out slightly above 110 in a double.
  EXPECT_EQ(percent_text(1.1), "%110");
  EXPECT_EQ(percent_text(0.67), "%67");
  EXPECT_EQ(percent_text(3.0), "%300");
}

// An empty ZoomLevels and no levels are different results: the first is a file that was read but
// held nothing usable, the second a file that was refused as a whole.
struct ParseCase {
  std::string_view name;
  std::string_view text;
  std::optional<ZoomLevels> levels;  // none: the file is not read at all
};

TEST(ZoomFile, ReadsTheLevelsAndLeavesOutWhatIsNotOne) {
  // A bad entry costs only itself: with 0.29, 3.01 and 1.5 in the file, 1.5 is still read. When
  // several keys name one origin, the exact origin wins wherever it stands, so a.example gets 1.1
  // although 2 comes first. Without an exact one the first in file order wins, so b.example gets
  // 1.5 and not 0.5.
  const ParseCase cases[] = {
      {"empty object", "{}", ZoomLevels{}},
      {"levels", R"({"http://127.0.0.1:48160": 1.1, "https://orvan.example": 0.67})",
       ZoomLevels{{"http://127.0.0.1:48160", 1.1}, {"https://orvan.example", 0.67}}},
      {"a whole number", R"({"https://orvan.example": 2})",
       ZoomLevels{{"https://orvan.example", 2.0}}},
      {"the bounds", R"({"https://a.example": 0.3, "https://b.example": 3})",
       ZoomLevels{{"https://a.example", 0.3}, {"https://b.example", 3.0}}},
      {"below and above the bounds",
       R"({"https://a.example": 0.29, "https://b.example": 3.01, "https://c.example": 1.5})",
       ZoomLevels{{"https://c.example", 1.5}}},
      {"not a number",
       R"({"https://a.example": "1.1", "https://b.example": null, "https://c.example": [1.1],
           "https://d.example": true, "https://e.example": 1.2})",
       ZoomLevels{{"https://e.example", 1.2}}},
      {"negative and huge", R"({"https://a.example": -1, "https://b.example": 1e308})",
       ZoomLevels{}},
      {"keys that are no origin of ours",
       R"({"orvan-app://app": 1.1, "a.example": 1.1, "": 1.1, "file:///x": 1.1,
           "http://127.0.0.1:48160": 1.2})",
       ZoomLevels{{"http://127.0.0.1:48160", 1.2}}},
      {"keys taken as the origin they name",
       R"({"https://a.example/": 1.1, "https://B.example": 1.2, "https://c.example:443/x": 1.5})",
       ZoomLevels{
           {"https://a.example", 1.1}, {"https://b.example", 1.2}, {"https://c.example", 1.5}}},
      {"the origin's own form wins over another spelling, else the first",
       R"({"https://a.example/": 2, "https://a.example": 1.1, "https://A.example": 0.9,
           "https://b.example:443": 1.5, "https://B.example/": 0.5})",
       ZoomLevels{{"https://a.example", 1.1}, {"https://b.example", 1.5}}},
      {"not JSON", "{\"https://a.example\": 1.1", std::nullopt},
      {"nothing", "", std::nullopt},
      {"binary", std::string_view("\xff\xfe\x00{", 4), std::nullopt},
      {"an array", R"([["https://a.example", 1.1]])", std::nullopt},
      {"a number", "1.1", std::nullopt},
      {"a string", R"("https://a.example")", std::nullopt},
      {"null", "null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto levels = parse_zoom_levels(c.text);
    // This has to hold before the branch below, which reads c.levels whenever levels is set.
    ASSERT_EQ(static_cast<bool>(levels), c.levels.has_value()) << c.name;
    if (levels) {
      EXPECT_EQ(*levels, *c.levels) << c.name;
    } else {
      // A refused file must come with a reason.
      EXPECT_FALSE(levels.error().empty()) << c.name;
    }
  }
}

TEST(ZoomFile, WritesWhatReadsBackWithoutTheDefaultLevel) {
  const ZoomLevels levels{{"http://127.0.0.1:48160", 1.1},
                          {"https://orvan.example", 0.67},
                          {"https://same.example", 1.0}};
  // 1.0 is the default level, so its entry is not written and only two of the three come back.
  const std::string text = zoom_levels_to_text(levels);
  EXPECT_EQ(text, "{\n  \"http://127.0.0.1:48160\": 1.1,\n  \"https://orvan.example\": 0.67\n}\n");
  auto back = parse_zoom_levels(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (ZoomLevels{{"http://127.0.0.1:48160", 1.1}, {"https://orvan.example", 0.67}}));
  // Even without levels the text is an object, since an empty text would be refused when read.
  EXPECT_EQ(zoom_levels_to_text({}), "{}\n");
}

TEST(ZoomFile, WrittenOverTheFileCarriesThroughWhatIsNoLevelOfOurs) {
  const ZoomLevels levels{{"https://a.example", 1.1}, {"https://b.example", 1.5}};
  // An entry that reads as a valid level is replaced or dropped: c.example at 0.5 is not among the
  // given levels and disappears. One that does not is kept after them, such as d.example at 9,
  // which is above the bounds. A given level still wins over an unusable value under its own key,
  // as with a.example. Current text that is no JSON object gives no new text.
  const test_support::WrittenOverCase cases[] = {
      {"levels of ours are the levels given",
       R"({"https://a.example": 2, "https://c.example": 0.5})",
       "{\n  \"https://a.example\": 1.1,\n  \"https://b.example\": 1.5\n}\n"},
      {"another spelling of an origin becomes the origin's own",
       R"({"https://A.example:443/": 2, "https://b.example/": 1.5})",
       "{\n  \"https://a.example\": 1.1,\n  \"https://b.example\": 1.5\n}\n"},
      {"the rest follows as it was",
       R"({"orvan-app://app": 1.2, "https://c.example": "big", "https://d.example": 9,
           "version": {"n": 2}, "https://a.example": [1]})",
       "{\n  \"https://a.example\": 1.1,\n  \"https://b.example\": 1.5,\n"
       "  \"orvan-app://app\": 1.2,\n  \"https://c.example\": \"big\",\n"
       "  \"https://d.example\": 9,\n  \"version\": {\n    \"n\": 2\n  }\n}\n"},
      {"not JSON", "{\"https://a.example\": 1.1", std::nullopt},
      {"an array", "[1.1]", std::nullopt},
  };
  test_support::expect_written_over(
      cases, [&](const std::string& current) { return zoom_file_text(levels, current); },
      [&](const std::string& text, std::string_view name) {
        // The entries carried through must not turn into levels when the new text is read.
        EXPECT_EQ(*parse_zoom_levels(text), levels) << name;
      });
}

TEST(ZoomFile, LivesBesideTheSettings) {
  EXPECT_EQ(zoom_file_path(std::filesystem::path("/home/u/.config")),
            std::filesystem::path("/home/u/.config/dev.orvan.desktop/zoom.json"));
  // Without a config folder there is no path, rather than one relative to the working folder.
  EXPECT_EQ(zoom_file_path(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvan::browsing
