// The feature on the platform double: one prompt at a time, every request answered exactly
// once, remembered answers, the reset command and page notifications.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "permissions/feature.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "support/temp_dir.h"

namespace orvan::permissions {
namespace {

using platform::PermissionAnswer;
using platform::PermissionRequest;

// Prompts and the remembered file use the origin, so the path of the page plays no part in an
// answer.
constexpr const char* kService = "https://orvan.example/desktop";
constexpr const char* kOrigin = "https://orvan.example";

// What a request's answer became: one entry per call that reached the window.
struct Answers {
  std::vector<std::string> given;
  // The callback writes into this object, so it has to outlive the answers it hands out.
  std::shared_ptr<PermissionAnswer> make(std::string name) {
    return std::make_shared<PermissionAnswer>(
        [this, name](bool allow) { given.push_back(name + (allow ? " allow" : " deny")); });
  }
};

class PermissionsFeature : public testing::Test {
 protected:
  PermissionsFeature() {
    installed_ = install(
        registries_, platform_,
        [](std::string_view label, std::string_view url) {
          // Matching by prefix lets the address with port 8443 count as the service's as well,
          // which the test of two origins relies on.
          return label == "main" && url.starts_with(kOrigin);
        },
        dir_.path(), log_);
  }

  void ask(std::string name, std::vector<platform::PermissionKind> kinds,
           std::string url = kService, std::string label = "main", bool foreign_frames = false) {
    // The handler is fetched anew for each request, so a test sees the one installed at that
    // moment.
    platform_.permission_handler()({label, url, std::move(kinds), foreign_frames},
                                   answers_.make(std::move(name)));
  }
  std::string file_text() const {
    return files::read(*permissions_path(dir_.path())).value_or("<none>");
  }

  test_support::ScopedTempDir dir_;
  test_support::RecordingPlatform platform_;
  host::Registries registries_;
  Log log_{dir_.path() / "data"};
  Answers answers_;
  // Declared last so that it is destroyed first: requests still waiting are denied at that point,
  // and the denials need the answers, the platform and the log alive. It starts as a null pointer
  // because the constructor's body fills it.
  host::Installed<Permissions> installed_ = std::unique_ptr<Permissions>();
};

// Installing registers the command but shows no prompt and creates no directory; that waits until
// there is an answer to store.
TEST_F(PermissionsFeature, CostsNothingAtStart) {
  ASSERT_TRUE(installed_);
  EXPECT_TRUE(platform_.choices().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "dev.orvan.desktop"));
  EXPECT_NE(registries_.commands.find("reset_permissions"), nullptr);
}

// Both the window and the address have to be right: the third request comes from the service's
// address but from the palette's window.
TEST_F(PermissionsFeature, OtherPagesAndWindowsAreDeniedWithoutAPrompt) {
  ask("evil", {platform::PermissionKind::Microphone}, "https://evil.example/");
  ask("local", {platform::PermissionKind::Notifications}, "orvan-app://app/index.html");
  ask("palette", {platform::PermissionKind::Geolocation}, kService, "quick");
  EXPECT_EQ(answers_.given, (std::vector<std::string>{"evil deny", "local deny", "palette deny"}));
  EXPECT_TRUE(platform_.choices().empty());
}

// Three requests lead to two prompts, since the second microphone request shares the answer of the
// first. Waiting requests are answered before the one on screen, which is why `mic again` comes
// first in the list.
TEST_F(PermissionsFeature, OnePromptAtATimeEachRequestAnsweredOnce) {
  ask("mic", {platform::PermissionKind::Microphone});
  ask("geo", {platform::PermissionKind::Geolocation});
  ask("mic again", {platform::PermissionKind::Microphone});
  ASSERT_EQ(platform_.pending_choices(), 1u);
  EXPECT_EQ(platform_.choices()[0].text, "https://orvan.example mikrofonunuzu kullanmak istiyor.");

  // The same question waiting behind it gets the same answer; the next one is asked.
  platform_.answer_choice({true, false});
  EXPECT_EQ(answers_.given, (std::vector<std::string>{"mic again allow", "mic allow"}));
  ASSERT_EQ(platform_.pending_choices(), 1u);
  EXPECT_EQ(platform_.choices()[1].text, "https://orvan.example konumunuzu öğrenmek istiyor.");
  platform_.answer_choice({false, false});
  EXPECT_EQ(answers_.given.back(), "geo deny");
  EXPECT_EQ(answers_.given.size(), 3u);
  // Not remembered: asked again, and nothing was written.
  ask("mic later", {platform::PermissionKind::Microphone});
  EXPECT_EQ(platform_.pending_choices(), 1u);
  EXPECT_EQ(file_text(), "<none>");
}

// The port is part of the origin, so 8443 does not share the answer given to the address without a
// port, even though both wait for the microphone.
TEST_F(PermissionsFeature, AnAnswerSettlesOnlyTheSameQuestionOfTheSameOrigin) {
  ask("443", {platform::PermissionKind::Microphone});
  ask("8443", {platform::PermissionKind::Microphone}, "https://orvan.example:8443/desktop");
  ask("443 again", {platform::PermissionKind::Microphone});
  ASSERT_EQ(platform_.pending_choices(), 1u);
  platform_.answer_choice({true, false});
  EXPECT_EQ(answers_.given, (std::vector<std::string>{"443 again allow", "443 allow"}));
  // The other origin is asked in its own name.
  ASSERT_EQ(platform_.pending_choices(), 1u);
  EXPECT_EQ(platform_.choices().back().text,
            "https://orvan.example:8443 mikrofonunuzu kullanmak istiyor.");
  platform_.answer_choice({false, false});
  EXPECT_EQ(answers_.given.back(), "8443 deny");
}

TEST_F(PermissionsFeature, ARememberedAnswerIsWrittenAndGivenWithoutAPromptUntilReset) {
  ask("mic", {platform::PermissionKind::Microphone});
  platform_.answer_choice({true, true});
  EXPECT_EQ(parse_remembered(file_text()),
            (Remembered{{kOrigin, {{platform::PermissionKind::Microphone, true}}}}));
  ask("mic again", {platform::PermissionKind::Microphone});
  // Device names follow the remembered microphone answer: the request is allowed although the file
  // holds no entry of its own for that kind, and the count of prompts stays at one.
  ask("names", {platform::PermissionKind::DeviceInfo});
  EXPECT_EQ(answers_.given,
            (std::vector<std::string>{"mic allow", "mic again allow", "names allow"}));
  EXPECT_EQ(platform_.choices().size(), 1u);

  // The handler is taken from the registry and called directly, so this tests the reset itself and
  // not who may call it.
  const auto* reset = registries_.commands.find("reset_permissions");
  ASSERT_NE(reset, nullptr);
  auto reply = std::make_shared<test_support::RecordingReply>();
  (*reset)(host::Args(nlohmann::json::object()), reply);
  EXPECT_EQ(file_text(), "<none>");
  ask("after reset", {platform::PermissionKind::Microphone});
  EXPECT_EQ(platform_.pending_choices(), 1u);
}

// WebKit names no frame: with a frame of another origin in the page, a request to read the
// clipboard may be the frame's, and a yes once given to the service never answers it.
TEST_F(PermissionsFeature, ReadingTheClipboardIsAskedEachTimeAndNeverWithAFrameOfAnotherOrigin) {
  using platform::PermissionKind;
  const auto file = *permissions_path(dir_.path());
  std::filesystem::create_directories(file.parent_path());
  // A yes written into the file by hand, to show that it has no effect on this kind.
  ASSERT_TRUE(
      files::replace_atomically(file, R"({"https://orvan.example": {"clipboard-read": "allow"}})"));
  ask("framed", {PermissionKind::ClipboardRead}, kService, "main", true);
  EXPECT_EQ(answers_.given, (std::vector<std::string>{"framed deny"}));
  EXPECT_TRUE(platform_.choices().empty());

  // Without such a frame the page is asked, whatever the file says, and the check box does not
  // make the yes stay.
  ask("top", {PermissionKind::ClipboardRead});
  ASSERT_EQ(platform_.pending_choices(), 1u);
  // An empty label means the prompt offers no check box. The double still reports it as ticked
  // below, and that has to be ignored.
  EXPECT_EQ(platform_.choices()[0].check, "");
  platform_.answer_choice({true, true});
  ask("top again", {PermissionKind::ClipboardRead});
  EXPECT_EQ(platform_.pending_choices(), 1u);
  platform_.answer_choice({false, true});
  EXPECT_EQ(answers_.given,
            (std::vector<std::string>{"framed deny", "top allow", "top again deny"}));
  // Byte for byte what the test wrote, so neither of the two answers touched the file.
  EXPECT_EQ(file_text(), R"({"https://orvan.example": {"clipboard-read": "allow"}})");
  // The kinds Permissions Policy holds are asked and remembered as ever beside such a frame.
  ask("mic", {PermissionKind::Microphone}, kService, "main", true);
  EXPECT_EQ(platform_.pending_choices(), 1u);
}

TEST_F(PermissionsFeature, ARememberedNoIsGivenToWaitingRequestsToo) {
  ask("geo", {platform::PermissionKind::Geolocation});
  ask("mic", {platform::PermissionKind::Microphone});
  // Another path of the same origin, so this is the same question as the first.
  ask("geo 2", {platform::PermissionKind::Geolocation}, std::string(kService) + "/other");
  platform_.answer_choice({false, true});
  EXPECT_EQ(answers_.given, (std::vector<std::string>{"geo 2 deny", "geo deny"}));
  EXPECT_EQ(platform_.pending_choices(), 1u);
}

// The limit counts the request on screen as well as those behind it. With a limit of 3, r0 to r2
// would be held and r3 denied at once; the loop sends one more than the limit. Equal questions
// count separately, though one answer would settle them all.
TEST_F(PermissionsFeature, TooManyWaitingRequestsAreDenied) {
  for (std::size_t i = 0; i <= kMaxWaiting; ++i) {
    ask("r" + std::to_string(i), {platform::PermissionKind::Camera});
  }
  EXPECT_EQ(answers_.given,
            (std::vector<std::string>{"r" + std::to_string(kMaxWaiting) + " deny"}));
  EXPECT_EQ(platform_.pending_choices(), 1u);
}

TEST_F(PermissionsFeature, WaitingRequestsAreDeniedWhenTheFeatureGoesAndALateAnswerDoesNothing) {
  ask("mic", {platform::PermissionKind::Microphone});
  ask("geo", {platform::PermissionKind::Geolocation});
  // Resets the pointer, which destroys the feature; this is not the feature's own `reset`, which
  // forgets the answers and is called through `value()` further down.
  installed_->reset();
  EXPECT_EQ(answers_.given, (std::vector<std::string>{"mic deny", "geo deny"}));
  EXPECT_FALSE(platform_.permission_handler());
  // The prompt is still open on the platform after the feature is gone, so its callback has to
  // cope with an owner that no longer exists.
  platform_.answer_choice({true, true});
  EXPECT_EQ(answers_.given.size(), 2u);
  EXPECT_EQ(file_text(), "<none>");
}

// In the first block the later deny and the destructor add nothing to the allow. In the second the
// destructor itself answers with a deny, so a request that gets lost is still settled.
TEST(PermissionAnswer, CountsTheFirstCallAndDeniesWhenDroppedUnanswered) {
  std::vector<bool> calls;
  {
    PermissionAnswer answer([&](bool allow) { calls.push_back(allow); });
    answer.allow();
    answer.deny();
  }
  {
    PermissionAnswer dropped([&](bool allow) { calls.push_back(allow); });
  }
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

// A yes without the check box is enough for notifications as long as the session lasts, whereas a
// microphone request would be asked again. Without a yes the notification is dropped and no prompt
// appears.
TEST_F(PermissionsFeature, PageNotificationsNeedTheirPermission) {
  const auto notify = [&](std::string url, std::string label = "main") {
    platform_.page_notification_handler()({label, url, "Başlık", "Gövde"});
  };
  // Counts over all calls so far, so an unchanged number means that the last notification was held
  // back.
  const auto sent = [&] {
    return std::count(platform_.calls().begin(), platform_.calls().end(), "notify Başlık | Gövde");
  };
  notify(kService);
  EXPECT_EQ(sent(), 0);
  ask("notes", {platform::PermissionKind::Notifications});
  platform_.answer_choice({true, false});
  notify(kService);
  EXPECT_EQ(sent(), 1);
  // Only the origin it was given to, only in the main window.
  notify("https://evil.example/");
  notify(kService, "quick");
  EXPECT_EQ(sent(), 1);
  // Reset takes it back.
  ASSERT_TRUE(installed_.value()->reset());
  notify(kService);
  EXPECT_EQ(sent(), 1);
}

// Two outcomes for a damaged file. The first is moved aside under another name and a new file can
// be written. For the second, all names to move it to are taken, so it stays as it is and the new
// answer is not written over it.
TEST_F(PermissionsFeature, TheLogSaysWhatBecameOfAnUnreadableFile) {
  const auto file = *permissions_path(dir_.path());
  // Written after the feature was installed, so the test depends on the file being read later than
  // that.
  test_support::write_file_text(file, "{");
  ask("mic", {platform::PermissionKind::Microphone});
  platform_.answer_choice({false, true});
  test_support::write_file_text(file, "[");
  test_support::take_every_kept_name(file);
  ask("camera", {platform::PermissionKind::Camera});
  platform_.answer_choice({true, true});
  EXPECT_EQ(file_text(), "[");
  // The answers hold for the session all the same.
  ask("camera again", {platform::PermissionKind::Camera});
  // Answered from memory, since the file still holds the damaged text.
  EXPECT_EQ(answers_.given.back(), "camera again allow");
  const auto logged = test_support::log_messages(dir_.path() / "data");
  const std::vector<std::string> about_the_file = {
      "izin dosyası okunamadı, permissions.json.bad olarak saklandı",
      "izin dosyası okunamadı ve saklanamadı, yazılmadı: File exists"};
  std::vector<std::string> found;
  std::copy_if(logged.begin(), logged.end(), std::back_inserter(found),
               [](const std::string& line) { return line.starts_with("izin dosyası"); });
  // Equality also shows that each message appears once: the last request does not report the
  // damaged file again.
  EXPECT_EQ(found, about_the_file);
}

}  // namespace
}  // namespace orvan::permissions
