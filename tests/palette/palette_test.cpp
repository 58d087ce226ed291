/*
 * Exercises the quick-question palette at two levels: the scripts it builds, compared as plain
 * strings, and then the whole flow on a recording platform. A command goes from the fixture
 * through the dispatcher and its access rules into the palette, which acts on windows by their
 * labels; the tests compare the recorded calls in order, the reply and the log. Questions travel
 * as a script run in the main window, and answers come back as an event to the palette's window.
 * Text that arrives before the palette's page exists waits in a pending question shared with the
 * fixture.
 */
#include "palette/palette.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "core/access.h"
#include "host/dispatcher.h"
#include "palette/feature.h"
#include "palette/scripts.h"
#include "settings/store.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan::palette {
namespace {

using test_support::log_messages;
using test_support::RecordingPlatform;
using test_support::RecordingReply;
using test_support::ScopedTempDir;
using testing::ElementsAre;
using testing::IsEmpty;

// --- Scripts ----------------------------------------------------------------------------------

const std::string kAskHead =
    "(function(){ if (window.__orvanDesktop) { window.__orvanDesktop.quickAsk(";
// The fallback for a page without the bridge object: it answers through `quick_reply` with an
// error under the same id, so the palette gets a reply instead of waiting for one. This is why the
// id stands in the script twice.
const std::string kAskMiddle =
    "); } else { window.__KABUK__ && window.__KABUK__.core.invoke('quick_reply', { payload: { "
    "id: ";
const std::string kAskTail =
    ", error: 'Orvan sunucusuna bağlı değil — ana pencereden bağlan.' } }); } })()";

// A text and the literal expected for it. Bytes that form no character are replaced one by one
// where each is invalid: the three bytes of a surrogate give three U+FFFD, the single byte of a
// cut sequence gives one.
struct TextCase {
  std::string_view name;
  std::string text;
  std::string literal;  // as the script must carry it
};

// Texts reach pages only as JSON string literals: escapes where JSON needs them, every other
// character as it is, text that is not UTF-8 as U+FFFD.
const std::vector<TextCase> kTexts = {
    {"plain", "Merhaba", R"("Merhaba")"},
    {"quotation mark, line break, ğ ü ş", "a \"b\"\nğüş", R"("a \"b\"\nğüş")"},
    {"backslash, tab, CR, control", "\\\t\r\x01", R"("\\\t\r\u0001")"},
    {"U+2028 and U+2029 as they are", "x\u2028y\u2029z", "\"x\u2028y\u2029z\""},
    {"a lone surrogate's bytes", "a\xED\xA0\x80z", "\"a\uFFFD\uFFFD\uFFFDz\""},
    {"a cut sequence", "ğ\xC4", "\"ğ\uFFFD\""},
    {"script-looking text", "\"); alert(1); (\"", R"("\"); alert(1); (\"")"},
    {"empty", "", R"("")"},
};

TEST(Scripts, RelayAQuestionWithTheTextAsALiteralAndTheIdTwice) {
  for (const auto& c : kTexts) {
    // The two ends of the range show that the id is written as an unsigned decimal; printed as a
    // signed number, the largest would come out as -1.
    for (std::uint64_t id :
         {std::uint64_t{0}, std::uint64_t{7}, std::numeric_limits<std::uint64_t>::max()}) {
      const std::string n = std::to_string(id);
      EXPECT_EQ(ask_script(c.text, id), kAskHead + c.literal + ", " + n + kAskMiddle + n + kAskTail)
          << c.name << " #" << id;
    }
  }
}

// The closing `|| false` turns the undefined of a page without the bridge into a plain false, so
// the script has a usable value there too.
TEST(Scripts, HandTextToTheChatBoxWithTheSendFlag) {
  for (const auto& c : kTexts) {
    EXPECT_EQ(prefill_script(c.text, true),
              "(window.__orvanDesktop && window.__orvanDesktop.prefill(" + c.literal +
                  ", true)) || false")
        << c.name;
    EXPECT_EQ(prefill_script(c.text, false),
              "(window.__orvanDesktop && window.__orvanDesktop.prefill(" + c.literal +
                  ", false)) || false")
        << c.name;
  }
}

// The guard makes the script do nothing on a page that has not defined the function, where a bare
// call would throw.
TEST(Scripts, FocusThePalettePageOnlyWhenItOffersTo) {
  EXPECT_EQ(focus_script(), "window.__quickFocus && window.__quickFocus()");
}

// --- The flow on the recording platform ---------------------------------------------------------

class PaletteFlow : public testing::Test {
 protected:
  // The main window has to be there before the first call, since questions are relayed into it.
  // Tests of its absence remove it again.
  PaletteFlow() { platform.add_window("main", true, false); }

  std::vector<std::string> log() const { return log_messages(temp.path()); }

  // A page's call through the access rules, from the palette's own page by default.
  std::shared_ptr<RecordingReply> call(std::string command, std::string args_json = "",
                                       std::string label = "quick",
                                       std::string page = "orvan-app://app/quick.html") {
    // Going through the dispatcher instead of calling the palette directly puts the access rules
    // and the reading of arguments under test as well.
    auto reply = std::make_shared<RecordingReply>();
    dispatcher.dispatch(
        {std::move(label), std::move(page), std::move(command), std::move(args_json)}, reply);
    // Exactly one answer, already given when dispatch returns, so callers can read the reply at
    // once.
    EXPECT_EQ(reply->answers(), 1);
    return reply;
  }

  // The order of the members matters: the log needs the directory's path, the palette needs
  // everything above it, and destruction in reverse order keeps these alive until the palette is
  // gone.
  ScopedTempDir temp;
  RecordingPlatform platform;
  Log log_file{temp.path()};
  settings::Store store{Settings{}};
  main_window::MainWindow main{platform, store};
  // The same object the palette uses, so a test can fill it like an outside caller or look at what
  // the palette left in it.
  PendingQuestion pending;
  host::Registries registries;
  std::unique_ptr<Palette> installed =
      palette::install(registries, platform, log_file, pending, main).value();
  Palette& palette = *installed;
  // No loopback server in these tests: the pages are the shell's own and the service's.
  access::Access access{{0, [] { return access::ListenTables{}; }}, nullptr};
  // Holds a reference to `access` and not a copy, so `access` has to be declared before it and
  // outlive it.
  host::Dispatcher dispatcher{registries.commands, std::cref(access)};
};

TEST_F(PaletteFlow, OpenCreatesTheWindowAsAFloatingSeeThroughCard) {
  ASSERT_TRUE(palette.toggle().ok());
  EXPECT_THAT(platform.calls(), ElementsAre("create quick"));
  const auto* window = platform.window("quick");
  ASSERT_NE(window, nullptr);
  const auto& o = window->options;
  EXPECT_EQ(o.url, "orvan-app://app/quick.html");
  EXPECT_EQ(o.title, "Orvan — Hızlı Sor");
  EXPECT_EQ(std::pair(o.width, o.height), std::pair(720, 420));
  EXPECT_FALSE(o.resizable);
  EXPECT_TRUE(o.centered);
  // On X11, at every showing on the pointer's monitor, first shown at the page's own height.
  EXPECT_TRUE(o.centered_at_pointer);
  EXPECT_GT(o.first_showing_waits_for_size.count(), 0);
  EXPECT_FALSE(o.decorated);
  EXPECT_TRUE(o.transparent);
  EXPECT_TRUE(o.always_on_top);
  EXPECT_TRUE(o.skip_taskbar);
  EXPECT_TRUE(o.skip_pager);
  EXPECT_TRUE(o.sticky);
  EXPECT_TRUE(o.overlay);
  EXPECT_TRUE(o.visible);
  EXPECT_TRUE(o.page_script.empty());
  // Never the main window's process; the settings window's.
  EXPECT_EQ(o.process_group, "local-pages");
  EXPECT_THAT(log(), ElementsAre("hızlı sor paleti"));
}

// One window is kept for the whole run: toggling hides or shows it, and creation happens once.
// Each toggle writes a log line, the one that hides included.
TEST_F(PaletteFlow, OpenTogglesAnExistingPaletteAndFocusesItsBoxWhenShown) {
  ASSERT_TRUE(palette.toggle().ok());
  platform.clear_calls();
  ASSERT_TRUE(palette.toggle().ok());  // visible: hides
  EXPECT_THAT(platform.calls(), ElementsAre("hide quick"));
  platform.clear_calls();
  ASSERT_TRUE(palette.toggle().ok());  // hidden: shown again, not created or reloaded
  EXPECT_THAT(platform.calls(),
              ElementsAre("bring_forward quick",
                          "eval quick window.__quickFocus && window.__quickFocus()"));
  EXPECT_THAT(log(), ElementsAre("hızlı sor paleti", "hızlı sor paleti", "hızlı sor paleti"));
}

// The log line is there although creation failed, so it records the attempt and not the success. A
// failed attempt leaves no window behind, which is why the next one creates the palette instead of
// toggling it.
TEST_F(PaletteFlow, OpenReportsAFailedCreation) {
  platform.fail_create_with("pencere açılamadı");
  EXPECT_EQ(call("open_quick")->rejected(), "pencere açılamadı");
  EXPECT_FALSE(platform.window_exists("quick"));
  EXPECT_THAT(log(), ElementsAre("hızlı sor paleti"));
  platform.fail_create_with(std::nullopt);
  EXPECT_EQ(call("open_quick")->resolved(), "null");
  EXPECT_TRUE(platform.window_exists("quick"));
}

// The menu item toggles just as the command does: the second run hides the window that the first
// one created.
TEST_F(PaletteFlow, TheTrayItemOpensThePalette) {
  EXPECT_TRUE(registries.menu.run("quick"));
  EXPECT_TRUE(platform.window_exists("quick"));
  EXPECT_TRUE(registries.menu.run("quick"));
  EXPECT_FALSE(platform.window("quick")->visible);
}

// Closing with no palette is no error and creates nothing. With one, the window stays in existence
// and is merely hidden, and no log line is added.
TEST_F(PaletteFlow, CloseHidesOnlyAnExistingPalette) {
  EXPECT_EQ(call("close_quick")->resolved(), "null");
  EXPECT_FALSE(platform.window_exists("quick"));
  ASSERT_TRUE(palette.toggle().ok());
  EXPECT_EQ(call("close_quick")->resolved(), "null");
  EXPECT_FALSE(platform.window("quick")->visible);
  EXPECT_THAT(log(), ElementsAre("hızlı sor paleti"));
}

// The answer comes back to the palette, so the user's focus has to stay there. The log gets the id
// and the length of the question, not its text.
TEST_F(PaletteFlow, AskRelaysIntoTheMainWindowWithoutBringingItForward) {
  ASSERT_TRUE(palette.toggle().ok());
  platform.clear_calls();
  EXPECT_EQ(call("quick_ask", R"({"text": "a \"b\"\nğüş", "id": 7})")->resolved(), "null");
  EXPECT_THAT(platform.calls(), ElementsAre("eval main " + ask_script("a \"b\"\nğüş", 7)));
  EXPECT_EQ(platform.window("main")->focused, false);
  // Scalar values, not bytes: 9 characters in 12 bytes.
  EXPECT_THAT(log(), ElementsAre("hızlı sor paleti", "hızlı sor #7: 9 karakter"));
}

// The count is of scalar values: 😀x is 2 although it takes five bytes, an e with a combining
// accent is 2 although it shows as one letter, and an invalid byte counts as one. The last literal
// is split because \xFF would otherwise take the following b as another hex digit.
TEST_F(PaletteFlow, AskCountsCharactersNotBytes) {
  const struct {
    std::string text;
    int characters;
  } cases[] = {{"", 0},
               {"ğüş", 3},
               {"😀x", 2},
               {"e\u0301", 2},
               {"\u2028", 1},
               {"a\xFF"
                "b",
                3}};
  for (const auto& c : cases) {
    // Stays empty if the callback never runs, which tells a missing answer from a failed one.
    std::optional<bool> relayed;
    palette.ask(c.text, 1, [&](const Result<>& asked) { relayed = asked.ok(); });
    ASSERT_EQ(relayed, true) << c.text;
  }
  EXPECT_THAT(log(), ElementsAre("hızlı sor #1: 0 karakter", "hızlı sor #1: 3 karakter",
                                 "hızlı sor #1: 2 karakter", "hızlı sor #1: 2 karakter",
                                 "hızlı sor #1: 1 karakter", "hızlı sor #1: 3 karakter"));
}

// The question is logged before the outcome of the script is known, so #3 appears in the log
// although its relay failed.
TEST_F(PaletteFlow, AskFailsWhenTheRelayDoesNotRunSoThePaletteNeedNotWait) {
  // A main window whose page's process is gone, or that navigates away as the script runs.
  platform.fail_eval_with("web süreci yok");
  auto reply = call("quick_ask", R"({"text": "x", "id": 3})");
  EXPECT_EQ(reply->rejected(), "web süreci yok");
  EXPECT_EQ(reply->resolved(), std::nullopt);
  EXPECT_THAT(platform.calls(), ElementsAre("eval main " + ask_script("x", 3)));
  EXPECT_THAT(log(), ElementsAre("hızlı sor #3: 1 karakter"));
  platform.fail_eval_with(std::nullopt);
  EXPECT_EQ(call("quick_ask", R"({"text": "x", "id": 4})")->resolved(), "null");
}

// The window is looked for before the log is written, unlike a script that fails in an existing
// window, which does leave a line.
TEST_F(PaletteFlow, AskWithoutAMainWindowFailsAndLogsNothing) {
  platform.remove_window("main");
  EXPECT_EQ(call("quick_ask", R"({"text": "x", "id": 1})")->rejected(), "ana pencere yok");
  EXPECT_THAT(platform.calls(), IsEmpty());
  EXPECT_THAT(log(), IsEmpty());
}

// The id covers the full unsigned 64-bit range; 18446744073709551615 is its largest value. 1e3 is
// refused although it equals 1000, because the exponent makes it a floating-point number in JSON.
TEST_F(PaletteFlow, AskTakesAnUnsignedIdAndAText) {
  EXPECT_EQ(call("quick_ask", R"({"text": "x", "id": 0})")->resolved(), "null");
  EXPECT_EQ(call("quick_ask", R"({"text": "x", "id": 18446744073709551615})")->resolved(), "null");
  for (std::string args : {R"({"text": "x", "id": -1})", R"({"text": "x", "id": 2.5})",
                           R"({"text": "x", "id": "7"})", R"({"text": "x"})", R"({"id": 1})",
                           R"({"text": null, "id": 1})", R"({"text": "x", "id": 1e3})"}) {
    EXPECT_TRUE(call("quick_ask", args)->rejected().has_value()) << args;
  }
  // The two accepted calls alone reached the log; arguments that fail to parse stop a call before
  // that.
  EXPECT_EQ(log().size(), 2u);
}

// The frame before the letters is 17 characters and the one after them 2, so 17 + 981 + 2 makes
// 1000. The log keeps the first 200, which is the frame and 183 letters; a cut by bytes would come
// earlier and could split a letter.
TEST_F(PaletteFlow, ReplyLogsTheFirst200CharactersAndPassesTheWholePayloadOn) {
  // 1000 characters of JSON, two bytes each for the letters.
  std::string text;
  for (int i = 0; i < 981; ++i) text += "ğ";
  const std::string payload = R"({"id":7,"reply":")" + text + R"("})";
  ASSERT_EQ(utf8::decode(payload).size(), 1000u);
  EXPECT_EQ(call("quick_reply", R"({"payload": )" + payload + "}")->resolved(), "null");
  EXPECT_THAT(platform.calls(), ElementsAre("emit quick quick-reply " + payload));
  std::string first = R"({"id":7,"reply":")";
  for (int i = 0; i < 200 - 17; ++i) first += "ğ";
  EXPECT_THAT(log(), ElementsAre("hızlı sor cevap: " + first));
}

// A payload of null is a value and passes; a missing key is refused and logs nothing, hence five
// lines for six calls.
TEST_F(PaletteFlow, ReplyTakesAnyJsonButNotNothing) {
  for (std::string payload :
       {"null", "7", R"("metin")", "[1,2]", R"({"error":"Bağlantı hatası: x","id":3})"}) {
    EXPECT_EQ(call("quick_reply", R"({"payload": )" + payload + "}")->resolved(), "null");
  }
  EXPECT_TRUE(call("quick_reply", "{}")->rejected().has_value());
  EXPECT_THAT(log(), ElementsAre("hızlı sor cevap: null", "hızlı sor cevap: 7",
                                 R"(hızlı sor cevap: "metin")", "hızlı sor cevap: [1,2]",
                                 R"(hızlı sor cevap: {"error":"Bağlantı hatası: x","id":3})"));
}

// The service's page answers questions, so it may reply, but it may not drive the palette. The
// arguments below would satisfy each of the commands, so a refusal comes from the access rules and
// not from a missing field.
TEST_F(PaletteFlow, ReplyFromTheServicePageIsAllowedAndHandOversAreNot) {
  constexpr std::string_view kService = "https://orvan.example/desktop";
  EXPECT_EQ(
      call("quick_reply", R"({"payload": {"id": 1}})", "main", std::string(kService))->resolved(),
      "null");
  for (std::string command :
       {"quick_ask", "quick_submit", "close_quick", "quick_pending", "open_quick_session"}) {
    auto reply = call(command, R"({"text": "x", "id": 1, "send": true, "session": "s"})", "main",
                      std::string(kService));
    EXPECT_TRUE(reply->rejected().has_value()) << command;
  }
}

TEST_F(PaletteFlow, SubmitHidesThePaletteFillsTheChatBoxAndBringsTheMainWindowForward) {
  ASSERT_TRUE(palette.toggle().ok());
  // Set so that bringing the window forward has to restore it too; the recorded call says
  // `restore` for that reason.
  platform.window("main")->minimized = true;
  platform.clear_calls();
  EXPECT_EQ(call("quick_submit", R"({"text": "ğ \"x\"", "send": false})")->resolved(), "null");
  EXPECT_THAT(platform.calls(),
              ElementsAre("hide quick", "eval main " + prefill_script("ğ \"x\"", false),
                          "bring_forward main restore"));
  EXPECT_FALSE(platform.window("main")->minimized);
  EXPECT_TRUE(platform.window("main")->focused);
}

// Unlike a question, which is rejected without a main window, this resolves. The hide is recorded
// even though no palette was created.
TEST_F(PaletteFlow, SubmitWithoutAMainWindowOnlyHides) {
  platform.remove_window("main");
  EXPECT_EQ(call("quick_submit", R"({"text": "x", "send": true})")->resolved(), "null");
  EXPECT_THAT(platform.calls(), ElementsAre("hide quick"));
}

// `send` has to be a real boolean, so 1 is refused. The arguments are checked before anything
// happens: a bad call does not even hide the palette.
TEST_F(PaletteFlow, SubmitNeedsTextAndSend) {
  for (std::string args : {R"({"text": "x"})", R"({"send": true})", R"({"text": "x", "send": 1})",
                           R"({"text": 5, "send": true})"}) {
    EXPECT_TRUE(call("quick_submit", args)->rejected().has_value()) << args;
  }
  EXPECT_THAT(platform.calls(), IsEmpty());
}

// The session goes into the fragment of the service's address. The main window was not minimized,
// so there is no `restore` here.
TEST_F(PaletteFlow, OpenSessionHidesThePaletteAndOpensTheSessionInTheMainWindow) {
  EXPECT_EQ(call("open_quick_session", R"({"session": "abc123"})")->resolved(), "null");
  EXPECT_THAT(
      platform.calls(),
      ElementsAre("hide quick",
                  R"(eval main window.location.assign("https://orvan.example/#session=abc123"))",
                  "bring_forward main"));
  EXPECT_TRUE(call("open_quick_session", "{}")->rejected().has_value());
}

// Taking empties the slot, so a page that asks again gets null and does not repeat an old
// question.
TEST_F(PaletteFlow, PendingIsTakenOnce) {
  pending.set("ilk");
  pending.set("ikinci");  // replaces a question not taken
  EXPECT_EQ(call("quick_pending")->resolved(), R"("ikinci")");
  EXPECT_EQ(call("quick_pending")->resolved(), "null");
}

// A palette just created has no loaded page to receive an event, so the text is left for the page
// to fetch. A loaded one gets the event, with `ask` false so that the text is only put in the box.
TEST_F(PaletteFlow, TextFromOutsideWaitsForANewPaletteOrGoesToTheLoadedOneUnasked) {
  palette.put_in_box("bekle \"beni\"");
  EXPECT_THAT(platform.calls(), ElementsAre("create quick"));
  // Taking it here also empties the slot, without which the check for an empty one below would
  // fail.
  EXPECT_EQ(pending.take(), "bekle \"beni\"");

  platform.hide("quick");
  platform.clear_calls();
  palette.put_in_box("şimdi");
  EXPECT_THAT(platform.calls(),
              ElementsAre("bring_forward quick",
                          R"(emit quick quick-prefill {"ask":false,"text":"şimdi"})"));
  EXPECT_EQ(pending.take(), std::nullopt);
  // Only the creation wrote the palette's line.
  EXPECT_THAT(log(), ElementsAre("hızlı sor paleti"));
}

}  // namespace
}  // namespace orvan::palette
