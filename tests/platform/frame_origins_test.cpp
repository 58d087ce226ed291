// What the backend makes of its frames' origin reports.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/frame_origins.h"

namespace orvan::platform::frame_origins {
namespace {

// The reports are handed over in the order listed, after a commit of the top origin; foreign is
// the answer expected once the last one is in. Equal strings are not enough: a top of "null" with
// a report of "null" still counts as foreign.
struct Case {
  const char* what;
  const char* top;
  std::vector<const char*> reports;
  bool foreign;
};

TEST(FrameOrigins, AnyReportOfAnotherOriginMarksThePageUntilTheNextCommit) {
  const std::vector<Case> cases = {
      {"the top document alone", "https://orvan.example", {"https://orvan.example"}, false},
      {"frames of its own origin",
       "https://orvan.example",
       {"https://orvan.example", "https://orvan.example", "https://orvan.example"},
       false},
      {"another host",
       "https://orvan.example",
       {"https://orvan.example", "https://evil.example"},
       true},
      {"a subdomain", "https://orvan.example", {"https://ai.orvan.example"}, true},
      {"another port", "http://127.0.0.1:48160", {"http://127.0.0.1:48161"}, true},
      {"another scheme", "https://orvan.example", {"http://orvan.example"}, true},
      // A sandboxed frame, or a data: address.
      {"an opaque origin", "https://orvan.example", {"null"}, true},
      {"an opaque top document", "null", {"null"}, true},
      {"a frame that went before its own origin's report",
       "https://orvan.example",
       {"https://evil.example", "https://orvan.example"},
       true},
      {"a case-changed origin", "https://orvan.example", {"https://ORVAN.example"}, true},
      {"an empty report", "https://orvan.example", {""}, true},
  };
  for (const auto& c : cases) {
    FrameOrigins origins;
    origins.committed(c.top);
    for (const char* report : c.reports) origins.reported(report);
    // Asked only after the last report, so the mark has to stick: a foreign report followed by one
    // of the page's own origin still gives true.
    EXPECT_EQ(origins.foreign(), c.foreign) << c.what;
    // The next page starts clean, and is marked by its own frames only.
    origins.committed(c.top);
    EXPECT_FALSE(origins.foreign()) << c.what;
  }
}

// With no committed origin to compare with, even an ordinary address has to count as foreign.
TEST(FrameOrigins, BeforeAnyCommitEveryReportIsForeign) {
  FrameOrigins origins;
  origins.reported("https://orvan.example");
  EXPECT_TRUE(origins.foreign());
}

TEST(FrameOrigins, TheScriptPostsToItsHandlerAtStartAndAtAReturnFromTheCache) {
  const std::string script(report_script());
  // The closing semicolon pins the end of the handler's name, so a longer name that merely starts
  // with kMessageHandler would not match.
  EXPECT_NE(script.find(std::string("messageHandlers.") + kMessageHandler + ";"),
            std::string::npos);
  EXPECT_NE(script.find("location.origin"), std::string::npos);
  EXPECT_NE(script.find("\"pageshow\""), std::string::npos);
}

}  // namespace
}  // namespace orvan::platform::frame_origins
