/*
 * Tests how Dispatcher takes a page's call from command name, page and argument text to a single
 * answer. The fixture registers two commands, one returning its argument and one its run count,
 * and an access check that admits one window label and page. call dispatches and expects the
 * answer by the time dispatch returns. Tests of asynchronous commands call dispatch themselves,
 * because their answer comes later through the kept reply. The recorded reply shows whether the
 * call was resolved or rejected, and with what text.
 */
#include "host/dispatcher.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/recording_platform.h"

namespace orvan::host {
namespace {

using nlohmann::ordered_json;
using test_support::RecordingReply;
using testing::HasSubstr;

constexpr std::string_view kAllowedPage = "https://allowed.example/";

class DispatcherTest : public testing::Test {
 protected:
  DispatcherTest() {
    // Echoes its arguments so a test sees what the command received.
    commands.add("echo", [this](const Args& args) {
      ++runs;
      return ordered_json(args.any("value"));
    });
    commands.add("count", [this](const Args&) {
      ++runs;
      // Answers with the number of runs so far, so the first call in a test resolves to 1.
      return ordered_json(runs);
    });
  }

  // For commands that answer during dispatch only: a reply still open on return fails the
  // expectation below.
  std::shared_ptr<RecordingReply> call(std::string command, std::string args_json,
                                       std::string page = std::string(kAllowedPage)) {
    auto reply = std::make_shared<RecordingReply>();
    dispatcher.dispatch({"main", std::move(page), std::move(command), std::move(args_json)}, reply);
    EXPECT_EQ(reply->answers(), 1) << "every call is answered exactly once";
    return reply;
  }

  int runs = 0;
  int access_checks = 0;
  // Declared before dispatcher, whose initializer uses it. Tests add commands after the dispatcher
  // was built and expect it to find them.
  CommandTable commands;
  Dispatcher dispatcher{commands,
                        [this](std::string_view, std::string_view label, std::string_view page) {
                          ++access_checks;
                          return label == "main" && page == kAllowedPage;
                        }};
};

TEST_F(DispatcherTest, RejectsAnUnknownCommandByName) {
  // Names match exactly: a different case, a trailing blank and the empty name are all unknown.
  for (std::string name : {"nope", "Echo", "echo ", ""}) {
    auto reply = call(name, "{}");
    ASSERT_TRUE(reply->rejected().has_value()) << name;
    EXPECT_EQ(*reply->rejected(), "unknown command: " + name);
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherTest, RejectsARefusedPageWithoutRunningTheCommand) {
  auto reply = call("count", "{}", "https://evil.example/");
  ASSERT_TRUE(reply->rejected().has_value());
  EXPECT_THAT(*reply->rejected(), HasSubstr("count"));
  EXPECT_EQ(runs, 0);
  // The access check is consulted once for the call, and its refusal alone keeps the command from
  // running.
  EXPECT_EQ(access_checks, 1);
}

TEST_F(DispatcherTest, ChecksAccessBeforeReadingTheArguments) {
  // The call is wrong in two ways, and the error must be the one about access: a refused page
  // learns nothing about how its arguments were read.
  auto reply = call("count", "not json", "https://evil.example/");
  ASSERT_TRUE(reply->rejected().has_value());
  EXPECT_THAT(*reply->rejected(), HasSubstr("not allowed"));
}

TEST_F(DispatcherTest, AcceptsOnlyAJsonObjectOrNothingAsArguments) {
  // Empty text counts as no arguments, and unknown keys do no harm. Valid JSON that is not an
  // object is refused like broken JSON, and so is a second object after the first.
  const struct {
    std::string args_json;
    bool runs;
  } cases[] = {
      {"", true},         {"{}", true},        {R"({"unknown": 1})", true},
      {" { } ", true},    {"null", false},     {"[]", false},
      {"[1]", false},     {"42", false},       {"\"x\"", false},
      {"{", false},       {"not json", false}, {"{} {}", false},
      {"{'a':1}", false}, {"true", false},
  };
  for (const auto& c : cases) {
    // The fixture lives for the whole test, so the counter starts afresh for each case.
    runs = 0;
    auto reply = call("count", c.args_json);
    EXPECT_EQ(reply->resolved().has_value(), c.runs) << "args=" << c.args_json;
    EXPECT_EQ(runs, c.runs ? 1 : 0) << "args=" << c.args_json;
  }
}

TEST_F(DispatcherTest, ArgumentErrorsRejectTheCall) {
  // The echo command asks for "value", which is missing, so its reader throws inside the command;
  // the dispatcher has to turn that into a rejection.
  auto reply = call("echo", "{}");
  ASSERT_TRUE(reply->rejected().has_value());
  EXPECT_THAT(*reply->rejected(), HasSubstr("`value`"));
}

TEST_F(DispatcherTest, CommandErrorTextReachesThePageAsItIs) {
  // A CommandError thrown by the command becomes the rejection text, with no prefix and its
  // non-ASCII letters unchanged.
  commands.add(
      "fail", [](const Args&) -> ordered_json { throw CommandError{"ayar dizini bulunamadı: ş"}; });
  auto reply = call("fail", "");
  EXPECT_EQ(reply->rejected(), "ayar dizini bulunamadı: ş");
  EXPECT_FALSE(reply->resolved().has_value());
}

// Answers carry no blanks between tokens and leave non-ASCII text unescaped. 18446744073709551615,
// the uint64 maximum, must come back digit for digit, which a detour through double would not
// allow.
TEST_F(DispatcherTest, AnswersAsCompactJson) {
  const struct {
    std::string args_json;
    std::string answer;
  } cases[] = {
      {R"({"value": null})", "null"},
      {R"({"value": "çalışma \"x\""})", R"("çalışma \"x\"")"},
      {R"({"value": 18446744073709551615})", "18446744073709551615"},
      {R"({"value": [1, {"b": true}]})", R"([1,{"b":true}])"},
      {R"({"value": "line\nnext"})", R"("line\nnext")"},
  };
  for (const auto& c : cases) {
    auto reply = call("echo", c.args_json);
    EXPECT_EQ(reply->resolved(), c.answer) << c.args_json;
  }
}

TEST_F(DispatcherTest, AnswersKeepTheCommandsMemberOrder) {
  // ordered_json keeps insertion order; plain json would sort the keys and put alpha first.
  commands.add("ordered", [](const Args&) {
    ordered_json answer;
    answer["zeta"] = 1;
    answer["alpha"] = 2;
    return answer;
  });
  EXPECT_EQ(call("ordered", "")->resolved(), R"({"zeta":1,"alpha":2})");
}

TEST_F(DispatcherTest, AnswersWithBrokenTextStillResolve) {
  // The byte 0xFF is never valid in UTF-8, and dump throws on it by default. The expected answer
  // has U+FFFD, the bytes EF BF BD, in its place.
  commands.add("broken", [](const Args&) { return ordered_json(std::string("a\xff")); });
  EXPECT_EQ(call("broken", "")->resolved(), "\"a\xEF\xBF\xBD\"");
}

TEST_F(DispatcherTest, AsyncCommandsAnswerThroughTheirReply) {
  std::shared_ptr<platform::InvokeReply> kept;
  // Only stores the reply, so nothing is answered until the test resolves it.
  commands.add_async("later", [&](Args, std::shared_ptr<platform::InvokeReply> reply) {
    kept = std::move(reply);
  });
  auto reply = std::make_shared<RecordingReply>();
  dispatcher.dispatch({"main", std::string(kAllowedPage), "later", ""}, reply);
  EXPECT_EQ(reply->answers(), 0);
  ASSERT_NE(kept, nullptr);
  kept->resolve("true");
  EXPECT_EQ(reply->resolved(), "true");
}

TEST_F(DispatcherTest, AnAsyncCommandKeepsItsArgumentsAfterDispatchReturned) {
  std::function<void()> answer_later;
  commands.add_async("later", [&](Args args, std::shared_ptr<platform::InvokeReply> reply) {
    // Args and reply move into the closure, which runs after dispatch has returned. The arguments
    // must therefore not depend on the Invocation or its text, both destroyed at the end of the
    // block below.
    answer_later = [args = std::move(args), reply = std::move(reply)] {
      reply->resolve(ordered_json(args.text("text") + "!").dump());
    };
  });
  auto reply = std::make_shared<RecordingReply>();
  {
    // The call and its argument text are gone before the command answers.
    platform::Invocation call{"main", std::string(kAllowedPage), "later",
                              R"({"text": "merhaba dünya, uzun bir metin"})"};
    dispatcher.dispatch(call, reply);
  }
  EXPECT_EQ(reply->answers(), 0);
  ASSERT_TRUE(answer_later);
  answer_later();
  EXPECT_EQ(reply->resolved(), R"("merhaba dünya, uzun bir metin!")");
}

TEST_F(DispatcherTest, ALaterRegistrationReplacesTheCommand) {
  EXPECT_NE(commands.find("count"), nullptr);
  // Part of a registered name finds nothing.
  EXPECT_EQ(commands.find("cou"), nullptr);
  // The fixture has already registered "count"; had the first one stayed, the answer would be 1.
  commands.add("count", [](const Args&) { return ordered_json("replaced"); });
  EXPECT_EQ(call("count", "")->resolved(), R"("replaced")");
}

}  // namespace
}  // namespace orvan::host
