// The permissions file: lenient reading, atomic writing, clearing.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "permissions/store.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace orvan::permissions {
namespace {

namespace fs = std::filesystem;

// The expected value tells two outcomes apart: `std::nullopt` means the text as a whole is
// refused, while an empty `Remembered` means it was a JSON object that held no usable answer. "{}"
// gives the second, "" the first.
struct ParseCase {
  const char* name;
  const char* text;
  std::optional<Remembered> expected;
};

// In the expected maps `true` stands for "allow" and `false` for "deny". Each row is compared as a
// whole, so an origin or kind too many fails it just as a missing one does.
std::vector<ParseCase> parse_cases() {
  using enum Kind;
  // In the row on spellings, microphone goes from allow to deny and camera from deny to allow, and
  // both come out `false`, so the order of the entries does not decide. The row with an entry
  // written twice needs more than a parse into `nlohmann::json`: such an object holds one value
  // per key, and the first entry's camera deny would be lost to the later allow.
  return {
      {"empty object", "{}", Remembered{}},
      {"one origin", R"({"https://orvan.example": {"microphone": "allow", "geolocation": "deny"}})",
       Remembered{{"https://orvan.example", {{Microphone, true}, {Geolocation, false}}}}},
      {"every kind that is remembered",
       R"({"http://127.0.0.1:48160": {"microphone": "allow", "camera": "deny",
           "geolocation": "allow", "notifications": "deny"}})",
       Remembered{
           {"http://127.0.0.1:48160",
            {{Microphone, true}, {Camera, false}, {Geolocation, true}, {Notifications, false}}}}},
      {"unknown and never remembered kinds (the clipboard's of an earlier release) are left out",
       R"({"https://orvan.example": {"midi": "allow", "display-capture": "allow",
           "clipboard-read": "allow",
           "pointer-lock": "allow", "": "allow", "camera": "allow"}})",
       Remembered{{"https://orvan.example", {{Camera, true}}}}},
      {"answers other than allow and deny are left out",
       R"({"https://orvan.example": {"microphone": true, "camera": "ALLOW",
           "geolocation": null, "notifications": "deny"}})",
       Remembered{{"https://orvan.example", {{Notifications, false}}}}},
      {"keys are taken as the origin they name, keys that name none are left out",
       R"({"https://orvan.example/": {"microphone": "allow"},
           "orvan.example": {"camera": "allow"},
           "HTTPS://ORVAN.EXAMPLE": {"geolocation": "allow"},
           "https://orvan.example:443/chat": {"notifications": "allow"},
           "orvan-app://app": {"camera": "allow"},
           "null": {"camera": "allow"},
           "https://evil.example": {"camera": "allow"}})",
       // Another origin's entry is kept as read; the decision never asks for it.
       Remembered{{"https://evil.example", {{Camera, true}}},
                  {"https://orvan.example",
                   {{Microphone, true}, {Geolocation, true}, {Notifications, true}}}}},
      {"a deny under any spelling of the origin wins over an allow",
       R"({"http://127.0.0.1:48160": {"microphone": "allow", "camera": "deny"},
           "http://127.0.0.1:48160/": {"microphone": "deny", "camera": "allow",
                                       "geolocation": "allow"}})",
       Remembered{{"http://127.0.0.1:48160",
                   {{Microphone, false}, {Camera, false}, {Geolocation, true}}}}},
      {"a deny in an entry written twice wins too",
       R"({"https://orvan.example": {"camera": "deny", "microphone": "allow"},
           "https://orvan.example": {"camera": "allow", "microphone": "allow",
                                     "microphone": "deny"}})",
       Remembered{{"https://orvan.example", {{Microphone, false}, {Camera, false}}}}},
      {"only members of an origin's entry answer",
       R"({"https://orvan.example": [{"camera": "allow"}, "camera", "allow"],
           "https://ai.orvan.example": {"camera": {"camera": "allow"}, "x": ["allow"],
                                        "microphone": "allow"},
           "camera": "allow"})",
       Remembered{{"https://ai.orvan.example", {{Microphone, true}}}}},
      {"an origin without a usable answer is left out",
       R"({"https://orvan.example": {"midi": "allow"}, "https://ai.orvan.example": []})",
       Remembered{}},
      {"malformed JSON", R"({"https://orvan.example": {"microphone": "allow")", std::nullopt},
      {"not an object", R"(["https://orvan.example"])", std::nullopt},
      {"a string", R"("allow")", std::nullopt},
      {"empty text", "", std::nullopt},
  };
}

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, KeepsOnlyWhatCanBeUsed) {
  const auto& c = GetParam();
  // The row's name is printed because gtest numbers these tests by their place in the table, which
  // changes when a row is inserted.
  EXPECT_EQ(parse_remembered(c.text), c.expected) << c.name;
}

// The prefix makes the suite's full name Files/Parse, which keeps it apart from the plain
// `TEST(Parse, ...)` below, registered as Parse.
INSTANTIATE_TEST_SUITE_P(Files, Parse, testing::ValuesIn(parse_cases()));

// Only kinds that the parser keeps can make this round trip. With `DisplayCapture` or
// `ClipboardRead` in the map the comparison would fail, as both are left out on reading.
TEST(Parse, ReadsWhatIsWritten) {
  const Remembered remembered{
      {"https://orvan.example", {{Kind::Microphone, true}, {Kind::Notifications, false}}},
      {"http://127.0.0.1:48160", {{Kind::Geolocation, true}}}};
  EXPECT_EQ(parse_remembered(remembered_to_text(remembered)), remembered);
}

// `remembered` is what a store holds in memory and `current` the text already in the file, with
// `std::nullopt` for no file. No file still yields a text to write; a file that is not a JSON
// object yields none.
struct OverCase {
  const char* name;
  Remembered remembered;
  std::optional<std::string> current;
  std::optional<const char*> expected;  // JSON; none: `current` is no permissions file
};

std::vector<OverCase> over_cases() {
  using enum Kind;
  // The two refusal rows use this as well. It holds a real answer, so their missing result comes
  // from the unusable `current` and not from having nothing to write.
  const Remembered mic_denied{{"http://127.0.0.1:48160", {{Microphone, false}}}};
  return {
      {"nothing to build on", mic_denied, std::nullopt,
       R"({"http://127.0.0.1:48160": {"microphone": "deny"}})"},
      {"what gives no answer is carried through, the answers are the store's",
       Remembered{{"http://127.0.0.1:48160", {{Microphone, false}, {Camera, true}}}},
       R"({"http://127.0.0.1:48160/": {"microphone": "deny", "midi": "allow"},
           "https://orvan.example": {"camera": "allow", "display-capture": "allow",
                                     "clipboard-read": "allow", "geolocation": "ALLOW",
                                     "speaker": ["x"]},
           "orvan.example": {"camera": "allow"}, "null": {"camera": "allow"},
           "version": 2, "https://ai.orvan.example": []})",
       R"({"http://127.0.0.1:48160": {"microphone": "deny", "camera": "allow", "midi": "allow"},
           "https://orvan.example": {"display-capture": "allow", "clipboard-read": "allow",
                                     "geolocation": "ALLOW", "speaker": ["x"]},
           "orvan.example": {"camera": "allow"}, "null": {"camera": "allow"},
           "version": 2, "https://ai.orvan.example": []})"},
      {"an answer the store has replaces another value of the same kind",
       Remembered{{"https://orvan.example", {{Geolocation, false}}}},
       R"({"https://orvan.example": {"geolocation": "ALLOW"}})",
       R"({"https://orvan.example": {"geolocation": "deny"}})"},
      {"carried members of two spellings of one origin meet, a deny kept", Remembered{},
       R"({"https://orvan.example": {"midi": "allow", "usb": "deny"},
           "HTTPS://orvan.example/": {"midi": "deny", "usb": "allow", "hid": "allow"}})",
       R"({"https://orvan.example": {"midi": "deny", "usb": "deny", "hid": "allow"}})"},
      {"no JSON object", mic_denied, std::string(R"(["https://orvan.example"])"), std::nullopt},
      {"no JSON", mic_denied, std::string(R"({"https://orvan.example": )"), std::nullopt},
  };
}

class Over : public testing::TestWithParam<OverCase> {};

TEST_P(Over, CarriesThroughWhatGivesNoAnswer) {
  const auto& c = GetParam();
  const auto text = permissions_file_text(c.remembered, c.current);
  // This has to stop the test on a mismatch: past the next line both optionals are dereferenced,
  // which is only valid if they are filled together.
  ASSERT_EQ(text.has_value(), c.expected.has_value()) << c.name;
  if (!text) return;
  // Both sides are compared as parsed JSON, so member order and white space in the written text
  // are free to change.
  EXPECT_EQ(nlohmann::json::parse(*text), nlohmann::json::parse(*c.expected)) << c.name;
  // What the store remembers reads back as it is.
  EXPECT_EQ(parse_remembered(*text), c.remembered) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, Over, testing::ValuesIn(over_cases()));

// gtest builds a new fixture for each test, so no test sees the files of another. The constructor
// writes nothing, and a test starts without a permissions file until it calls `write`.
class StoreFile : public testing::Test {
 protected:
  fs::path file() const { return *permissions_path(dir_.path()); }
  // The folder is made first because `std::ofstream` does not create directories. An existing file
  // is replaced, and the temporary stream closes at the end of the statement, so the text is on
  // disk before a store looks for it.
  void write(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  // The fallback is not JSON, so a file that is missing by mistake cannot pass for an empty but
  // valid one in the comparisons.
  std::string read() const { return files::read(file()).value_or("<none>"); }

  test_support::ScopedTempDir dir_;
};

TEST_F(StoreFile, LivesInTheConfigFolder) {
  EXPECT_EQ(file(), dir_.path() / "dev.orvan.desktop" / "permissions.json");
  // No config folder gives no path, and a `Store` made from that keeps its answers in memory only.
  EXPECT_EQ(permissions_path(std::nullopt), std::nullopt);
}

TEST_F(StoreFile, IsReadWhenFirstAskedAndWrittenAtEachRememberedAnswer) {
  Store store(file());
  // Made after the store: nothing was read at its making.
  write(R"({"https://orvan.example": {"camera": "deny"}})");
  // An empty optional does not compare equal to `false`, so this passes only for a stored deny and
  // not for a missing answer.
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Camera), false);
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Microphone), std::nullopt);
  EXPECT_EQ(store.lookup("https://evil.example", Kind::Camera), std::nullopt);

  // The request mixes a kind that is remembered with one that is not. The call succeeds, stores
  // the microphone and skips the screen, and the camera deny read earlier is still in the file
  // afterwards.
  const std::vector<Kind> kinds = {Kind::Microphone, Kind::DisplayCapture};
  ASSERT_TRUE(store.remember("https://orvan.example", kinds, true));
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Microphone), true);
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::DisplayCapture), std::nullopt);
  EXPECT_EQ(
      parse_remembered(read()),
      (Remembered{{"https://orvan.example", {{Kind::Microphone, true}, {Kind::Camera, false}}}}));
  // A second store reads what the first wrote.
  Store again(file());
  EXPECT_EQ(again.lookup("https://orvan.example", Kind::Microphone), true);
}

TEST_F(StoreFile, AMalformedFileCountsAsEmptyAndStaysUntilANewRememberedAnswer) {
  // The text lacks its two closing braces. The allow in it is legible to a person but must not
  // count.
  const std::string broken = R"({"https://orvan.example": {"microphone": "allow")";
  write(broken);
  Store store(file());
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Microphone), std::nullopt);
  EXPECT_EQ(read(), broken);
  // An answer without a rememberable kind writes nothing.
  const std::vector<Kind> screen = {Kind::DisplayCapture};
  ASSERT_TRUE(store.remember("https://orvan.example", screen, true));
  EXPECT_EQ(read(), broken);

  // This kind can be remembered, so the file has to be written, and the broken text is moved aside
  // before the new one takes its place.
  const std::vector<Kind> location = {Kind::Geolocation};
  ASSERT_TRUE(store.remember("https://orvan.example", location, false));
  EXPECT_EQ(parse_remembered(read()),
            (Remembered{{"https://orvan.example", {{Kind::Geolocation, false}}}}));
  // `+=` appends to the file name without a separator, giving permissions.json.bad; `/=` would
  // name a file inside a folder.
  EXPECT_EQ(files::read(fs::path(file()) += ".bad"), broken);
}

TEST_F(StoreFile, ClearingKeepsAsideAFileThatCannotBeRead) {
  write("{");
  Store store(file());
  // The store has not been asked anything yet, so `clear` must look at the file itself to learn
  // that it is unreadable.
  ASSERT_TRUE(store.clear());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(files::read(test_support::kept_name(file(), 0)), "{");
  // When it cannot be kept, it is not removed either.
  write("[");
  test_support::take_every_kept_name(file());
  const auto cleared = store.clear();
  ASSERT_FALSE(cleared);
  // The end of the message is the system's English text for `EEXIST`, so this comparison depends
  // on the locale of the messages.
  EXPECT_EQ(cleared.error(), "okunamayan izin dosyası saklanamadı, silinmedi: File exists");
  EXPECT_EQ(read(), "[");
}

TEST_F(StoreFile, ClearingForgetsEverythingAndRemovesTheFile) {
  write(R"({"https://orvan.example": {"camera": "allow"}})");
  Store store(file());
  // This lookup loads the file into memory. Without it, the empty answer after `clear` would only
  // show that the file is gone, not that the store forgot what it had read.
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Camera), true);
  ASSERT_TRUE(store.clear());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Camera), std::nullopt);
  // Clearing without a file is no failure.
  ASSERT_TRUE(store.clear());
  // Without a folder the answers last for the session.
  Store session(std::nullopt);
  const std::vector<Kind> camera = {Kind::Camera};
  // Having no folder is not a failed write: `remember` reports success here, unlike the case where
  // an unreadable file blocks the writing.
  ASSERT_TRUE(session.remember("https://orvan.example", camera, true));
  EXPECT_EQ(session.lookup("https://orvan.example", Kind::Camera), true);
}

// A deny stored under another spelling of the origin and a kind this build does not know, as a
// hand edit or another build leaves them, survive the next remembered answer.
TEST_F(StoreFile, ADenyUnderAnotherSpellingAndUnknownKindsSurviveTheNextWrite) {
  write(R"({"http://127.0.0.1:48160/": {"microphone": "deny", "midi": "allow"},
            "version": 2})");
  Store store(file());
  EXPECT_EQ(store.lookup("http://127.0.0.1:48160", Kind::Microphone), false);
  const std::vector<Kind> camera = {Kind::Camera};
  ASSERT_TRUE(store.remember("http://127.0.0.1:48160", camera, true));
  // The key is now the serialised origin without the slash, and under it the old deny, the new
  // camera answer and the unknown "midi" meet. "version" stays at the top level.
  EXPECT_EQ(nlohmann::json::parse(read()), nlohmann::json::parse(R"({
      "http://127.0.0.1:48160": {"microphone": "deny", "camera": "allow", "midi": "allow"},
      "version": 2})"));
  Store again(file());
  EXPECT_EQ(again.lookup("http://127.0.0.1:48160", Kind::Microphone), false);
  // Unknown kinds and members do not make a file unreadable, so nothing is put aside.
  EXPECT_FALSE(fs::exists(fs::path(file()) += ".bad"));
}

TEST_F(StoreFile, EachUnreadableVersionIsKeptUnderANameOfItsOwn) {
  const std::string earlier = R"(["an earlier unreadable file"])";
  test_support::write_file_text(test_support::kept_name(file(), 0), earlier);
  // The first is malformed; the other two are valid JSON but not objects, and are kept aside all
  // the same.
  const std::string versions[] = {"{", "[]", "\"allow\""};
  const std::vector<Kind> camera = {Kind::Camera};
  for (int i = 0; i < 3; ++i) {
    write(versions[i]);
    Store store(file());
    // The answers run allow, deny, allow, so each round must write a file that differs from the
    // last one, and a stale file would be noticed.
    const auto written = store.remember("https://orvan.example", camera, i % 2 == 0);
    ASSERT_TRUE(written) << versions[i];
    // Name 0 is taken by the earlier file, so rounds 0, 1 and 2 land on names 1, 2 and 3.
    EXPECT_EQ(written.kept_as, test_support::kept_name(file(), i + 1));
    EXPECT_EQ(parse_remembered(read()),
              (Remembered{{"https://orvan.example", {{Kind::Camera, i % 2 == 0}}}}));
  }
  EXPECT_EQ(files::read(test_support::kept_name(file(), 0)), earlier);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(files::read(test_support::kept_name(file(), i + 1)), versions[i]);
  }
}

TEST_F(StoreFile, WhenAnUnreadableFileCannotBeKeptTheAnswerLastsForTheSessionOnly) {
  const std::string broken = R"({"https://orvan.example": {"camera": "deny")";
  write(broken);
  // The names must be used up before `remember` runs, as that is when the store looks for a free
  // one.
  test_support::take_every_kept_name(file());
  Store store(file());
  const std::vector<Kind> camera = {Kind::Camera};
  const auto written = store.remember("https://orvan.example", camera, true);
  EXPECT_FALSE(written);
  // This flag tells the caller that the failure lay in keeping the old file, which is why the file
  // was left as it was.
  EXPECT_TRUE(written.keeping);
  EXPECT_EQ(read(), broken);
  // The new allow is answered from memory although the file on disk still holds the broken deny,
  // so a store made later would not know of it.
  EXPECT_EQ(store.lookup("https://orvan.example", Kind::Camera), true);
}

}  // namespace
}  // namespace orvan::permissions
