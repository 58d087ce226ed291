/*
 * Checks how a message posted by a web page becomes a call, and how answers and events travel back
 * to the page. accept() takes the posted text with the view's label, address and origin, and
 * yields either a call or a refusal text. Answers leave as text framed by one leading byte, and
 * events leave as a script that dispatches a DOM event. The channel script is searched for exact
 * source lines, so that its limit, its refusal text and its reading of the frame stay in step with
 * the C++ side. The Reply tests hold it to settling its callback exactly once, counting what its
 * destructor does.
 */
#include "platform/page_call.h"

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvan::platform::page_call {
namespace {

using nlohmann::json;
using testing::ElementsAre;

// The address carries a path, a query and a fragment, so a test can tell the full page address
// from the bare origin that the message is stamped with.
constexpr std::string_view kView = "https://orvan.example/desktop?x=1#top";
constexpr std::string_view kViewOrigin = "https://orvan.example";

// The json parameter lets callers pass a braced list of pairs, which nlohmann turns into an object
// before dump() writes it as text.
std::string message(const json& fields) {
  return fields.dump();
}

TEST(AcceptCall, TakesTheCallerFromTheViewNotFromThePage) {
  const std::string posted =
      message({{"origin", kViewOrigin}, {"cmd", "set_badge"}, {"args", R"({"count":2})"}});
  auto call = accept(posted, "main", kView, kViewOrigin);
  ASSERT_TRUE(call.ok()) << call.error();
  // The message holds no label and no address: both come from the arguments of accept(). The
  // stamped origin serves to match the message to the view, while page_url keeps the view's whole
  // address, query and fragment included.
  EXPECT_EQ(call->label, "main");
  EXPECT_EQ(call->page_url, kView);
  EXPECT_EQ(call->command, "set_badge");
  EXPECT_EQ(call->args_json, R"({"count":2})");
}

TEST(AcceptCall, RefusesMalformedMessagesAndCallsFromAnotherDocument) {
  const json good = {{"origin", kViewOrigin}, {"cmd", "log_event"}, {"args", "{}"}};
  // Both helpers edit a copy of the good message, so each case built with them differs from an
  // acceptable one in a single field and the refusal can be put down to that field.
  auto without = [&](const char* key) {
    json m = good;
    m.erase(key);
    return m.dump();
  };
  auto with = [&](const char* key, json value) {
    json m = good;
    m[key] = std::move(value);
    return m.dump();
  };
  const struct {
    std::optional<std::string> posted;
    std::string_view view;
    std::string_view view_origin;
    std::string error;
  } cases[] = {
      {std::nullopt, kView, kViewOrigin, "invalid message"},  // not a string at all
      {"not json", kView, kViewOrigin, "invalid message"},
      {"[]", kView, kViewOrigin, "invalid message"},
      {"\"text\"", kView, kViewOrigin, "invalid message"},
      {without("origin"), kView, kViewOrigin, "invalid message"},
      {without("cmd"), kView, kViewOrigin, "invalid message"},
      {without("args"), kView, kViewOrigin, "invalid message"},
      {with("origin", 1), kView, kViewOrigin, "invalid message"},
      {with("cmd", json::array({"log_event"})), kView, kViewOrigin, "invalid message"},
      // Arguments travel as JSON text, never as a structured value.
      {with("args", json::object()), kView, kViewOrigin, "invalid message"},
      // Stamped by a document the view has navigated away from, or by another origin.
      {with("origin", "https://evil.example"), kView, kViewOrigin, "the page has changed"},
      {with("origin", "https://orvan.example:8443"), kView, kViewOrigin, "the page has changed"},
      {with("origin", "null"), kView, kViewOrigin, "the page has changed"},
      {with("origin", "orvan-app://app"), kView, kViewOrigin, "the page has changed"},
      // A view without an address has no page that could be granted anything.
      {with("origin", "null"), "", "null", "the page has changed"},
  };
  // The assertion has to stop the test when a message is accepted, because the next line reads an
  // error that exists only on a refused call. The posted text is printed to tell the cases apart.
  for (const auto& c : cases) {
    auto call = accept(c.posted, "main", c.view, c.view_origin);
    ASSERT_FALSE(call.ok()) << c.posted.value_or("(no string)");
    EXPECT_EQ(call.error(), c.error) << c.posted.value_or("(no string)");
  }
}

// A message around the bound, valid in every other respect: args padded to `size` bytes.
std::string message_of_size(std::size_t size) {
  const json shell = {{"origin", kViewOrigin}, {"cmd", "log_event"}, {"args", ""}};
  // Measures the message with empty args. An x needs no escape in JSON, so each one adds exactly
  // one byte: size - overhead of them bring the total to size. The subtraction is unsigned, so
  // size must not be smaller than the overhead.
  const std::size_t overhead = shell.dump().size();
  return message(
      {{"origin", kViewOrigin}, {"cmd", "log_event"}, {"args", std::string(size - overhead, 'x')}});
}

TEST(AcceptCall, RefusesAMessageAboveTheBoundBeforeParsingIt) {
  // The bound is inclusive: 4194304 bytes pass and 4194305 are refused. The args here are a run of
  // x, which is not JSON, and the call is still accepted, so accept() leaves the content of args
  // unparsed.
  const std::string at_bound = message_of_size(kMaxMessageBytes);
  ASSERT_EQ(at_bound.size(), kMaxMessageBytes);
  EXPECT_TRUE(accept(at_bound, "main", kView, kViewOrigin).ok());

  const std::string above = message_of_size(kMaxMessageBytes + 1);
  // Not even valid JSON: what is refused for its size is never read.
  const std::string junk_above(kMaxMessageBytes + 1, '{');
  // Both texts are one byte over the bound, one well formed and one not. Getting the size error
  // for the malformed one, instead of "invalid message", shows that the size check runs first.
  for (const auto& posted : {above, junk_above}) {
    auto call = accept(posted, "main", kView, kViewOrigin);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error(), too_large_text());
  }
  EXPECT_EQ(too_large_text(), "call too large: more than 4194304 bytes");
}

// A code unit takes at least one byte in UTF-8, so 4194305 units cannot fit in 4194304 bytes.
// Exactly 4194304 units fit if they are ASCII but may need up to three times that, so the answer
// there must be false and the decision is left to the byte count.
TEST(MessageBound, LengthInCodeUnitsDecidesOnlyWhatIsCertainlyTooLarge) {
  const struct {
    double units;
    bool too_large;
  } cases[] = {
      {0, false},
      {kMaxMessageBytes / 3.0, false},
      // Up to three bytes each: only the byte count can tell, and accept() has it.
      {static_cast<double>(kMaxMessageBytes), false},
      {kMaxMessageBytes + 1.0, true},
      {200.0 * 1024 * 1024, true},
  };
  for (const auto& c : cases) EXPECT_EQ(certainly_too_large(c.units), c.too_large) << c.units;
}

TEST(MessageBound, TheChannelScriptRefusesWithTheHostsBoundAndText) {
  const std::string_view script = host_channel_script();
  // The script keeps its own copy of the limit, so the number is compared as it stands in the
  // source. The refusal text is dumped as JSON because that gives the quoted literal the script
  // must contain.
  EXPECT_NE(script.find("const MAX_BYTES = " + std::to_string(kMaxMessageBytes) + ";"),
            std::string_view::npos);
  EXPECT_NE(script.find("const TOO_LARGE = " + json(too_large_text()).dump() + ";"),
            std::string_view::npos);
  EXPECT_EQ(script.find('@'), std::string_view::npos) << "every marker filled in";
  // The check comes before the message is posted.
  EXPECT_LT(script.find("if (!fits(message))"), script.find("channel.postMessage(message)"));
}

// Answers go back as marked text, which the channel script reads back into the page's outcome.
TEST(Answer, IsMarkedTextThatTheChannelScriptTakesApart) {
  // The frame is one byte, 1 for success and 2 for failure, followed by the text. An empty error
  // is therefore still one byte long and distinct from no text. In the NUL case the expected
  // literal is split because "\x02a" would be read as the single byte 0x2A; the explicit length 3
  // keeps the NUL inside the input.
  const struct {
    bool ok;
    std::string text;
    std::string framed;
  } cases[] = {
      {true, R"({"a":[1,"ş"]})",
       "\x01"
       R"({"a":[1,"ş"]})"},
      {true, "null", "\x01null"},
      {false, "komut yok: x", "\x02komut yok: x"},
      {false, "", "\x02"},
      // The text ends at a NUL on the way out: said here, not left to the engine.
      {false, std::string("a\0b", 3),
       "\x02"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(framed_answer(c.ok, c.text), c.framed) << c.text;
  const std::string_view script = host_channel_script();
  // The script drops the mark with slice(1): mark 2 followed by "komut yok: x" gives the error
  // "komut yok: x". Text with neither mark becomes an error in full, so an unframed answer cannot
  // pass as a success.
  EXPECT_NE(script.find("if (mark === 1) answer({ id: m.id, ok: true, value: text.slice(1) });"),
            std::string_view::npos);
  EXPECT_NE(script.find("error: mark === 2 ? text.slice(1) : text"), std::string_view::npos);
}

// The detail that event_script() dispatches, decoded as the host object's listener does.
json dispatched_detail(const std::string& script) {
  const std::string prefix = "document.dispatchEvent(new CustomEvent(\"__kabuk-event\", {detail: ";
  const std::string suffix = "}))";
  // These are EXPECT checks because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(script.starts_with(prefix)) << script;
  EXPECT_TRUE(script.ends_with(suffix)) << script;
  // What remains between prefix and suffix is a string literal. The first parse undoes its quoting
  // and yields JSON text; the second turns that text into the object with event and payload.
  const std::string literal =
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  return json::parse(json::parse(literal).get<std::string>());
}

TEST(EventScript, CarriesEventAndPayloadAsJsonText) {
  const std::string payload = R"({"reply":"a \"quoted\" </script> ğüş  line\nnext","id":7})";
  const json detail = dispatched_detail(event_script("quick-reply", payload));
  EXPECT_EQ(detail["event"], "quick-reply");
  // The payload arrives as the same text that went in, not as a nested object, so a listener has
  // to parse it once more, as the next check does to reach the id.
  EXPECT_EQ(detail["payload"], payload);
  EXPECT_EQ(json::parse(detail["payload"].get<std::string>())["id"], 7);
}

TEST(EventScript, BrokenTextStillMakesAValidScript) {
  // A lone 0xFF byte is not valid UTF-8, and nlohmann's dump() throws on it by default. The script
  // must be built all the same, with the byte replaced by U+FFFD, which is EF BF BD in UTF-8.
  const json detail = dispatched_detail(event_script("x\xff", "\"\xff\""));
  EXPECT_EQ(detail["event"], "x\xEF\xBF\xBD");
}

struct Settled {
  bool ok;
  std::string text;
  friend bool operator==(const Settled&, const Settled&) = default;
};

// gtest finds this by argument-dependent lookup and uses it to print the outcome in failure
// messages.
void PrintTo(const Settled& s, std::ostream* out) {
  *out << (s.ok ? "ok " : "error ") << s.text;
}

TEST(PageReply, OnlyTheFirstAnswerCounts) {
  std::vector<Settled> seen;
  {
    // The inner scope destroys the reply before the outcomes are checked, so an extra answer given
    // by the destructor would show up in seen as well.
    Reply reply([&](bool ok, std::string text) { seen.push_back({ok, std::move(text)}); });
    reply.resolve("1");
    reply.reject("late");
    reply.resolve("2");
  }
  EXPECT_THAT(seen, ElementsAre(Settled{true, "1"}));
}

TEST(PageReply, ARejectionIsFinalToo) {
  std::vector<Settled> seen;
  {
    Reply reply([&](bool ok, std::string text) { seen.push_back({ok, std::move(text)}); });
    // No second answer is tried here: the reply is simply destroyed, and the destructor must not
    // add "no answer" after a rejection.
    reply.reject("ayar dizini bulunamadı");
  }
  EXPECT_THAT(seen, ElementsAre(Settled{false, "ayar dizini bulunamadı"}));
}

TEST(PageReply, ADroppedReplyRejectsWithNoAnswer) {
  std::vector<Settled> seen;
  {
    auto reply = std::make_shared<Reply>([&](bool ok, std::string text) {
      seen.push_back({ok, std::move(text)});
    });
    // Shared ownership means that letting go of one pointer settles nothing. When this last one
    // goes at the end of the scope, the destructor rejects, so a command that forgets to answer
    // does not leave the page waiting.
    std::shared_ptr<InvokeReply> kept_by_a_command = reply;
    reply.reset();
    EXPECT_TRUE(seen.empty());  // still held
  }
  EXPECT_THAT(seen, ElementsAre(Settled{false, "no answer"}));
}

TEST(PageReply, AnswersRacingFromThreadsSettleOnce) {
  std::atomic<int> settled = 0;
  {
    Reply reply([&](bool, std::string) { ++settled; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // The index is captured by value because the loop changes it while threads run. Odd indices
      // resolve and even ones reject, four of each, so both kinds of answer compete for the single
      // settlement.
      threads.emplace_back([&reply, i] {
        if (i % 2) {
          reply.resolve("true");
        } else {
          reply.reject("no");
        }
      });
    }
    // The threads use the reply by reference, so they must be joined before the scope destroys it.
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(settled, 1);
}

}  // namespace
}  // namespace orvan::platform::page_call
