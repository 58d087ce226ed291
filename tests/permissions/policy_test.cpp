// The decision on a request: origin (through the access rules) × window × kind.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/access.h"
#include "permissions/feature.h"
#include "permissions/policy.h"

namespace orvan::permissions {
namespace {

// A loopback port counts as a service page when its listener belongs to kUser. kOther only has to
// be a different uid.
constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 65534;

// A listening socket on 127.0.0.1:`port` of `uid`, as /proc/net/tcp shows it.
std::string listener(std::uint16_t port, std::uint32_t uid) {
  char text[200];
  // The table writes the address in hexadecimal with its bytes reversed, and the port as four
  // hexadecimal digits: 48160 becomes BC20 and 8787 becomes 2253. A port printed in decimal would
  // be read as another one.
  std::snprintf(text, sizeof text,
                "   0: 0100007F:%04X 00000000:0000 0A 00000000:00000000 00:00000000 00000000 %u "
                "0 1 1\n",
                port, uid);
  return text;
}

// The user's own demo service on 48160, another user's server on 8787.
access::Access machine_access() {
  // The tables are built in memory, so the verdicts do not depend on which ports are open on the
  // machine that runs the tests.
  return access::Access(
      {kUser,
       [] {
         return access::ListenTables{listener(48160, kUser) + listener(8787, kOther), ""};
       }},
      {});
}

struct Case {
  const char* label;
  const char* url;
  std::vector<Kind> kinds;
  std::optional<bool> remembered;  // for every kind of the origin
  Verdict verdict;
  bool foreign_frames = false;  // a frame of another origin has been in the page
};

std::vector<Case> cases() {
  using enum Kind;
  const char* service = "https://orvan.example/desktop";
  const char* loopback = "http://127.0.0.1:48160/";
  return {
      // Service pages in the main window: asked, or answered from what is remembered.
      {"main", service, {Microphone}, std::nullopt, Verdict::Prompt},
      {"main", "https://ai.orvan.example/", {Camera}, std::nullopt, Verdict::Prompt},
      {"main", "https://eu.orvan.example/", {Geolocation}, std::nullopt, Verdict::Prompt},
      {"main", loopback, {Notifications}, std::nullopt, Verdict::Prompt},
      {"main", loopback, {ClipboardRead}, std::nullopt, Verdict::Prompt},
      {"main", service, {DisplayCapture}, std::nullopt, Verdict::Prompt},
      {"main", service, {Microphone, Camera}, std::nullopt, Verdict::Prompt},
      {"main", service, {Microphone}, true, Verdict::Allow},
      {"main", service, {Microphone, Camera}, true, Verdict::Allow},
      {"main", loopback, {Geolocation}, false, Verdict::Deny},
      {"main", service, {Notifications}, false, Verdict::Deny},
      // Screen sharing is never answered from the file.
      {"main", service, {DisplayCapture}, true, Verdict::Prompt},
      {"main", service, {DisplayCapture}, false, Verdict::Prompt},
      // Nor is reading the clipboard, and a page that has held a frame of another origin may
      // not read it at all; the kinds Permissions Policy holds are asked as ever.
      {"main", service, {ClipboardRead}, true, Verdict::Prompt},
      {"main", service, {ClipboardRead}, false, Verdict::Prompt},
      {"main", service, {ClipboardRead}, std::nullopt, Verdict::Deny, true},
      {"main", service, {ClipboardRead}, true, Verdict::Deny, true},
      {"main", service, {Microphone}, std::nullopt, Verdict::Prompt, true},
      {"main", service, {Microphone, Camera}, true, Verdict::Allow, true},
      {"main", service, {Geolocation}, false, Verdict::Deny, true},
      // The kinds with a fixed answer.
      {"main", service, {DeviceInfo}, std::nullopt, Verdict::Deny},
      {"main", service, {DeviceInfo}, true, Verdict::Allow},
      {"main", service, {PointerLock}, std::nullopt, Verdict::Allow},
      {"main", service, {MediaKeySystem}, true, Verdict::Deny},
      {"main", service, {WebsiteDataAccess}, true, Verdict::Deny},
      {"main", service, {Other}, true, Verdict::Deny},
      {"main", service, {}, true, Verdict::Deny},
      // Everything else: denied without a prompt, whatever is remembered.
      {"main", "https://evil.example/", {Microphone}, true, Verdict::Deny},
      {"main", "https://orvan.example.evil.example/", {Geolocation}, std::nullopt, Verdict::Deny},
      {"main", "http://orvan.example/", {Notifications}, std::nullopt, Verdict::Deny},
      {"main", "http://127.0.0.1:48161/", {Microphone}, std::nullopt, Verdict::Deny},
      {"main", "http://127.0.0.1:8787/", {Microphone}, std::nullopt, Verdict::Deny},
      {"main", "orvan-app://app/index.html", {Notifications}, true, Verdict::Deny},
      {"main", "orvan-app://app/settings.html", {PointerLock}, std::nullopt, Verdict::Deny},
      {"main", "", {Microphone}, std::nullopt, Verdict::Deny},
      {"quick", service, {Microphone}, true, Verdict::Deny},
      {"settings", "orvan-app://app/settings.html", {ClipboardRead}, std::nullopt, Verdict::Deny},
      {"other", service, {PointerLock}, std::nullopt, Verdict::Deny},
  };
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.label << " " << c.url << " " << log_names(c.kinds)
       << (c.foreign_frames ? " (frames of other origins)" : "");
}

class Decide : public testing::TestWithParam<Case> {};

TEST_P(Decide, FollowsTheOriginTheWindowAndTheKind) {
  const Case& c = GetParam();
  access::Access access = machine_access();
  // The page asks from the window it committed in.
  access.page_committed(c.label, c.url);
  const Asker asker{access.service_page(c.label, c.url), c.foreign_frames};
  const auto decision = decide(c.kinds, asker, [&](Kind) { return c.remembered; });
  EXPECT_EQ(decision.verdict, c.verdict) << testing::PrintToString(c);
}

INSTANTIATE_TEST_SUITE_P(Requests, Decide, testing::ValuesIn(cases()));

TEST(Decide, OneRememberedNoDeniesARequestOfSeveralKindsAndAnUnansweredOneAsks) {
  constexpr Asker kService{.service_page = true};
  const auto remembered = [](std::optional<bool> microphone, std::optional<bool> camera) {
    return [=](Kind kind) { return kind == Kind::Microphone ? microphone : camera; };
  };
  const std::vector<Kind> both = {Kind::Microphone, Kind::Camera};
  EXPECT_EQ(decide(both, kService, remembered(true, false)).verdict, Verdict::Deny);
  EXPECT_EQ(decide(both, kService, remembered(std::nullopt, false)).verdict, Verdict::Deny);
  EXPECT_EQ(decide(both, kService, remembered(true, std::nullopt)).verdict, Verdict::Prompt);
  EXPECT_EQ(decide(both, kService, remembered(true, true)).verdict, Verdict::Allow);
  // The devices' names follow a yes for either.
  const std::vector<Kind> names = {Kind::DeviceInfo};
  EXPECT_EQ(decide(names, kService, remembered(std::nullopt, true)).verdict, Verdict::Allow);
  EXPECT_EQ(decide(names, kService, remembered(false, false)).verdict, Verdict::Deny);
}

TEST(Origin, IsThePagesSerialisedOrigin) {
  // Path, query and fragment are dropped, so each page of a site shares one remembered answer.
  EXPECT_EQ(origin_of("https://orvan.example/desktop?x=1#y"), "https://orvan.example");
  EXPECT_EQ(origin_of("http://127.0.0.1:48160/__demo/permission/microphone"),
            "http://127.0.0.1:48160");
  // The default port of the scheme is left out while 48160 above is kept. Both spellings of the
  // address therefore lead to the same key in the permissions file.
  EXPECT_EQ(origin_of("https://orvan.example:443/"), "https://orvan.example");
  // An address outside the web schemes has an opaque origin, written "null". The file reader
  // refuses that word as a key, so no answer can be stored for such pages.
  EXPECT_EQ(origin_of("orvan-app://app/index.html"), "null");
  EXPECT_EQ(origin_of(""), "null");
}

TEST(Prompt, NamesTheOriginAndWhatIsAskedInTurkish) {
  const std::vector<Kind> one = {Kind::Microphone};
  const auto dialog = prompt_dialog("https://orvan.example", one);
  EXPECT_EQ(dialog.parent, "main");
  EXPECT_EQ(dialog.title, "Orvan izin isteği");
  EXPECT_EQ(dialog.text, "https://orvan.example mikrofonunuzu kullanmak istiyor.");
  EXPECT_EQ(dialog.accept, "İzin _ver");
  EXPECT_EQ(dialog.decline, "_Reddet");
  EXPECT_EQ(dialog.check, "Bu kararı _hatırla");

  const std::vector<Kind> three = {Kind::Microphone, Kind::Camera, Kind::Geolocation};
  EXPECT_EQ(prompt_dialog("https://orvan.example", three).text,
            "https://orvan.example mikrofonunuzu kullanmak, kameranızı kullanmak ve konumunuzu "
            "öğrenmek istiyor.");
  // Screen sharing is asked every time: nothing to remember.
  const std::vector<Kind> screen = {Kind::DisplayCapture};
  const auto shared = prompt_dialog("https://orvan.example", screen);
  EXPECT_EQ(shared.text, "https://orvan.example ekranınızı paylaşmak istiyor.");
  EXPECT_EQ(shared.check, "");
  // Nor is reading the clipboard.
  const std::vector<Kind> clipboard = {Kind::ClipboardRead};
  EXPECT_EQ(prompt_dialog("https://orvan.example", clipboard).check, "");
}

}  // namespace
}  // namespace orvan::permissions
