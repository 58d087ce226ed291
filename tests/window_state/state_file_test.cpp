/*
 * Pins the JSON form of window records: parse_records reads it, records_to_text writes it,
 * state_file_text merges records into text that is already there, and state_file_path says where
 * the file lives. kMainRecord serves both as parser input and as the exact text the writer must
 * give, so the two directions are held to one layout. Refusals run from a table whose texts come
 * from a valid record with one member swapped or removed, so a case fails for a single reason,
 * which is matched as a fragment of the error.
 */
#include "window_state/state_file.h"

#include <optional>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/written_over.h"

namespace orvan::window_state {
namespace {

using testing::HasSubstr;

// Compared character for character with the writer's output, so the indent, the member order and
// the missing final newline all count. The six numbers differ, so two swapped fields would show.
constexpr std::string_view kMainRecord = R"({
  "main": {
    "width": 1400,
    "height": 900,
    "x": -1600,
    "y": 40,
    "prev_x": 10,
    "prev_y": 20,
    "maximized": true,
    "visible": false,
    "decorated": true,
    "fullscreen": false
  }
})";

TEST(StateFile, ReadsEveryMemberOfEachWindow) {
  auto records = parse_records(kMainRecord);
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 1u);
  // The braces follow the member order of the JSON: width, height, x, y, prev_x, prev_y,
  // maximized, visible, decorated, fullscreen. Later tests rely on the same order.
  const WindowRecord expected{1400, 900, -1600, 40, 10, 20, true, false, true, false};
  EXPECT_EQ(records->at("main"), expected);
}

TEST(StateFile, AcceptsEmptyObjectAndManyWindows) {
  auto empty = parse_records("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Window b carries an unknown member, "later", which must not make the file unreadable, and its
  // zero width is within the range.
  const std::string two = R"({"a": {"width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5,
    "prev_y": 6, "maximized": false, "visible": true, "decorated": false, "fullscreen": true},
    "b": {"width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
    "visible": true, "decorated": true, "fullscreen": false, "later": [1, 2]}})";
  auto records = parse_records(two);
  ASSERT_TRUE(records) << records.error();
  EXPECT_EQ(records->at("a"), (WindowRecord{1, 2, 3, 4, 5, 6, false, true, false, true}));
  // The values of b are the defaults of a record: all numbers zero, visible and decorated on, the
  // other two flags off.
  EXPECT_EQ(records->at("b"), WindowRecord{});
}

struct BadFile {
  std::string_view name;
  std::string text;
  std::string_view reason;  // part of the error text
};

// Puts value in place of one member's value in an otherwise valid text. It goes in raw, so it can
// be broken JSON such as NaN, and a text value must bring its own quotes. The key must be one of
// the ten, because the result of find is used unchecked.
std::string main_with(std::string_view key, std::string_view value) {
  std::string text = R"({"main": {"width": 1200, "height": 820, "x": 10, "y": 20, "prev_x": 0,
    "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})";
  // The opening quote keeps "x" from matching inside "prev_x".
  const std::string needle = "\"" + std::string(key) + "\": ";
  const auto at = text.find(needle) + needle.size();
  // A comma ends every value but the last; fullscreen is closed by the brace instead.
  const auto end = text.find_first_of(",}", at);
  return text.replace(at, end - at, value);
}

// Sets the member to 0 first, so that the exact text to cut out is known whatever the value was.
std::string main_without(std::string_view key) {
  std::string text = main_with(key, "0");
  const std::string needle = "\"" + std::string(key) + "\": 0,";
  if (auto at = text.find(needle); at != std::string::npos) return text.erase(at, needle.size());
  // Only fullscreen gets here, having no comma behind it. The comma in front goes with it, or the
  // object would end in a stray one.
  const std::string last = ", \"" + std::string(key) + "\": 0";
  return text.erase(text.find(last), last.size());
}

TEST(StateFile, RefusesFilesThatAreNotWindowState) {
  // Past 64 bits the error is about the type, while 4294967295 is still an integer and fails on
  // range. The low limit is -32767, so -32768 is already refused.
  const BadFile cases[] = {
      {"empty", "", "JSON değil"},
      {"broken JSON", R"({"main": {"width": 1)", "JSON değil"},
      {"NaN", main_with("width", "NaN"), "JSON değil"},
      {"trailing garbage", std::string(kMainRecord) + "x", "JSON değil"},
      {"array", "[]", "nesnesi değil"},
      {"number", "42", "nesnesi değil"},
      {"window not an object", R"({"main": [1, 2]})", "nesne değil"},
      {"window null", R"({"main": null})", "nesne değil"},
      {"missing width", main_without("width"), "\"width\" eksik"},
      {"missing fullscreen", main_without("fullscreen"), "\"fullscreen\" eksik"},
      {"width as text", main_with("width", "\"1200\""), "\"width\" tam sayı değil"},
      {"width fractional", main_with("width", "1200.5"), "\"width\" tam sayı değil"},
      {"width written as float", main_with("width", "1200.0"), "\"width\" tam sayı değil"},
      {"negative width", main_with("width", "-1"), "\"width\" aralık dışında"},
      {"huge height", main_with("height", "4294967295"), "\"height\" aralık dışında"},
      {"beyond 64 bits", main_with("x", "99999999999999999999999"), "\"x\" tam sayı değil"},
      {"huge negative x", main_with("x", "-2147483648"), "\"x\" aralık dışında"},
      {"huge prev_y", main_with("prev_y", "32768"), "\"prev_y\" aralık dışında"},
      {"huge negative prev_x", main_with("prev_x", "-32768"), "\"prev_x\" aralık dışında"},
      {"width beyond a screen", main_with("width", "32768"), "\"width\" aralık dışında"},
      {"flag as number", main_with("maximized", "1"), "\"maximized\" mantıksal değer değil"},
      {"flag as null", main_with("visible", "null"), "\"visible\" mantıksal değer değil"},
  };
  for (const auto& c : cases) {
    auto records = parse_records(c.text);
    ASSERT_FALSE(records) << c.name;
    EXPECT_THAT(records.error(), HasSubstr(c.reason)) << c.name;
  }
}

TEST(StateFile, AcceptsTheLimitsOfTheRange) {
  // These are the last accepted values; one step further is refused in the table above. The first
  // pair is spelled out because the list takes its element type from it.
  for (const auto& [key, value] :
       {std::pair{"width", "32767"}, {"x", "-32767"}, {"y", "32767"}, {"prev_x", "-32767"}}) {
    EXPECT_TRUE(parse_records(main_with(key, value))) << key << " " << value;
  }
}

TEST(StateFile, WritesTwoSpaceIndentedMembersInTheirOrder) {
  Records records;
  records["main"] = {1400, 900, -1600, 40, 10, 20, true, false, true, false};
  EXPECT_EQ(records_to_text(records), kMainRecord);
  EXPECT_EQ(records_to_text({}), "{}");
}

TEST(StateFile, WhatItWritesReadsBackTheSame) {
  Records records;
  // Places at both ends of the range and a negative prev_y go through the round trip.
  records["main"] = {900, 600, -32767, 32767, 0, -1, false, true, false, true};
  records["other"] = {32767, 1, 5, 6, 7, 8, true, true, true, true};
  auto back = parse_records(records_to_text(records));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, records);
}

TEST(StateFile, WrittenOverTheFileCarriesThroughWhatIsNoRecordOfOurs) {
  Records records;
  records["main"] = {1400, 900, -1600, 40, 10, 20, true, false, true, false};
  // Cut just before the brace that closes the window, so a case can go on with further members or
  // close it itself. The two spaces in the pattern keep it off the outer brace.
  const std::string main_ten(kMainRecord.substr(0, kMainRecord.rfind("\n  }")));
  // Each case gives a name, the text now in the file and the text expected after the merge. Where
  // the current text does not parse as window state the result is nullopt, so there is nothing to
  // write over it with.
  const test_support::WrittenOverCase cases[] = {
      {"nothing beyond the records", std::string(kMainRecord), std::string(kMainRecord)},
      {"a window's other members follow its ten",
       R"({"main": {"monitor": "HDMI-1", "width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0,
           "prev_y": 0, "maximized": false, "visible": true, "decorated": true,
           "fullscreen": false, "zoom": {"level": 2}}})",
       main_ten +
           ",\n    \"monitor\": \"HDMI-1\",\n    \"zoom\": {\n      \"level\": 2\n    }\n  }\n}"},
      {"a window without a record follows the others",
       R"({"later": {"width": 5, "height": 6, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
       main_ten +
           "\n  },\n  \"later\": {\n    \"width\": 5,\n    \"height\": 6,\n    \"x\": 0,\n"
           "    \"y\": 0,\n    \"prev_x\": 0,\n    \"prev_y\": 0,\n    \"maximized\": false,\n"
           "    \"visible\": true,\n    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}"},
      {"no window-state file", R"({"main": {"width": "wide"}})", std::nullopt},
      {"no JSON", "{", std::nullopt},
  };
  test_support::expect_written_over(
      cases, [&](const std::string& current) { return state_file_text(records, current); },
      [&](const std::string& text, std::string_view name) {
        // Whatever was carried along, the merged text must still parse and give the new record,
        // not the old values of the file.
        EXPECT_EQ(parse_records(text)->at("main"), records.at("main")) << name;
      });
}

TEST(StateFile, LivesInTheIdentifierFolderOfTheRoamingFolder) {
  EXPECT_EQ(state_file_path(std::filesystem::path("/home/u/.config")),
            std::filesystem::path("/home/u/.config/dev.orvan.desktop/.window-state.json"));
  // Without a roaming folder there is no path at all, rather than a relative one.
  EXPECT_EQ(state_file_path(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvan::window_state
