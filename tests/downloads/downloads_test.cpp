/*
 * Drives the download manager from offer to finished file against a recording platform, a
 * temporary folder and a clock the tests move by hand. The first tests call the free functions
 * that judge an offer, set the free-space floor and word the progress. The fixture tests then play
 * the platform's part: an offer yields a partial file's path, a refusal or a wait, progress
 * reports and an end follow, and the test writes the partial file's content itself. Results are
 * read from the folder, the notices, the recorded calls and the log.
 */
#include "downloads/downloads.h"
#include "downloads/file_name.h"
#include "downloads/sources.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/recording_platform.h"

namespace orvan::downloads {
namespace {

namespace fs = std::filesystem;
using test_support::log_messages;
using test_support::read_file_text;
using test_support::RecordingPlatform;
using test_support::ScopedTempDir;
using test_support::write_file_text;
using testing::ElementsAre;

// An offer that is acceptable by default: main window, a page of the service, a file of the same
// origin. A test changes only what it is about. The id is the key by which later progress, end and
// answer calls refer to the download.
platform::DownloadOffer offer(std::uint64_t id, std::string name, std::string window = "main",
                              std::string page = "https://orvan.example/desktop",
                              std::string url = "https://orvan.example/dosya/x") {
  platform::DownloadOffer o;
  o.id = id;
  o.window = std::move(window);
  o.page = std::move(page);
  o.url = std::move(url);
  o.suggested_name = std::move(name);
  o.size = 2048;
  return o;
}

// Adds where the request came from. An empty referrer stands for a request that did not tell,
// which the cases treat differently for a page and for a frame.
platform::DownloadOffer framed(platform::DownloadOffer o, bool from_frame,
                               std::string referrer = "") {
  o.from_frame = from_frame;
  o.referrer = std::move(referrer);
  return o;
}

// Being a service page is needed but not enough. The window must be "main", the page must not be
// the shell's own, and the address must not be a local one. An address elsewhere is fine from the
// page itself, with its own referrer or none, but not when a frame or another origin's document
// asks.
TEST(DownloadsRefusal, OnlyServicePagesOfTheMainWindowAndTheirOwnOriginSave) {
  const std::string page = "https://orvan.example/desktop";
  const struct {
    const char* what;
    platform::DownloadOffer offer;
    // The access rules' verdict on the page, given here as a plain input. Several rows have it
    // true and are still refused, which shows that the other conditions count by themselves.
    bool service_page;
    bool allowed;
  } cases[] = {
      {"a service page", offer(1, "a"), true, true},
      {"the loopback service",
       offer(1, "a", "main", "http://127.0.0.1:48160/", "http://127.0.0.1:48160/dosya/a"), true,
       true},
      {"a file the page made",
       offer(1, "a", "main", "https://orvan.example/", "blob:https://orvan.example/1-2"), true,
       true},
      {"a data address", offer(1, "a", "main", "https://orvan.example/", "data:text/plain,x"), true,
       true},
      // The service links to a file of another host: the page's own link (its referrer).
      {"a file elsewhere the page links to",
       framed(offer(1, "a", "main", page, "https://files.example/x.zip"), false,
              "https://orvan.example/"),
       true, true},
      {"a file elsewhere, no referrer", offer(1, "a", "main", page, "https://files.example/x"),
       true, true},
      {"a frame of the page's origin",
       framed(offer(1, "a", "main", page, "https://orvan.example/dosya/x"), true,
              "https://orvan.example/desktop"),
       true, true},
      // A page the access rules do not grant: another user's server on the loopback port, a
      // page of a sign-in origin.
      {"a loopback page of another user",
       offer(1, "a", "main", "http://127.0.0.1:48160/", "http://127.0.0.1:48160/dosya/a"), false,
       false},
      {"a page out of the service", offer(1, "a", "main", "https://login.example/"), false, false},
      {"the shell's own start page", offer(1, "a", "main", "orvan-app://app/index.html"), true,
       false},
      {"the settings window", offer(1, "a", "settings", "orvan-app://app/settings.html"), true,
       false},
      {"the palette", offer(1, "a", "quick", "orvan-app://app/quick.html"), true, false},
      {"no window", offer(1, "a", "", ""), true, false},
      {"a local file", offer(1, "a", "main", "https://orvan.example/", "file:///etc/passwd"), true,
       false},
      {"the local scheme",
       offer(1, "a", "main", "https://orvan.example/", "orvan-app://app/index.html"), true, false},
      // What a document of another origin in or over the page saves.
      {"a frame of another origin navigating to its attachment",
       framed(offer(1, "frame-nav.desktop", "main", page, "https://evil.example/frame-nav"), true,
              "https://evil.example/frame"),
       true, false},
      {"a frame of another origin, no referrer",
       framed(offer(1, "a", "main", page, "https://evil.example/x"), true), true, false},
      {"a frame of another origin navigating to a service address",
       framed(offer(1, "a", "main", page, "https://orvan.example/dosya/x"), true,
              "https://evil.example/frame"),
       true, false},
      {"a frame's data address", framed(offer(1, "a", "main", page, "data:text/plain,x"), true),
       true, false},
      {"a file a frame of another origin made",
       offer(1, "a", "main", page, "blob:https://evil.example/1-2"), true, false},
      {"a request of another origin's document",
       framed(offer(1, "a", "main", page, "https://evil.example/x"), false,
              "https://evil.example/"),
       true, false},
      {"another port of the service's host",
       framed(offer(1, "a", "main", page, "https://orvan.example:8443/x"), true), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Looks only at whether there is a refusal, not at its content, so rewording a reason does not
    // break the table.
    EXPECT_EQ(!refusal(c.offer, c.service_page).has_value(), c.allowed);
  }
}

// The floor is the smaller of 1 GiB and a twentieth of the capacity. At 20 GiB both are equal; at
// 2 TiB the twentieth would be over 100 GiB, so the fixed amount wins; at 64 MiB it is 3355443
// bytes, about 3.2 MiB. A capacity of 0 gives a floor of 0.
TEST(DownloadsFreeSpaceFloor, IsAGibibyteOrATwentiethOfASmallerFileSystem) {
  const struct {
    std::uint64_t capacity;
    std::uint64_t floor;
  } cases[] = {
      {0, 0},
      {64ull << 20, (64ull << 20) / 20},
      {20ull << 30, 1ull << 30},
      {2ull << 40, 1ull << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(free_space_floor(c.capacity), c.floor);
  }
}

TEST(DownloadsProgressText, SaysHowFarInTurkishUnits) {
  EXPECT_EQ(progress_text(512, std::nullopt), "512 bayt");
  EXPECT_EQ(progress_text(3355443, std::nullopt), "3,2 MB");
  // The units step by 1024, and 3355443 of 7340032 is 45.7 percent, shown as 45: the percentage is
  // cut, not rounded.
  EXPECT_EQ(progress_text(3355443, 7340032), "%45 · 3,2 MB / 7,0 MB");
  // A total of 0 is treated like an unknown one, so there is no percentage and no division by
  // zero.
  EXPECT_EQ(progress_text(10, 0), "10 bayt");
  // More bytes than announced must not show more than 100 percent.
  EXPECT_EQ(progress_text(900, 100), "%100 · 900 bayt / 100 bayt");
}

class DownloadsTest : public testing::Test {
 protected:
  DownloadsTest() {
    // Runs after `downloads` has been built, so the folder must be asked for when an offer arrives
    // and not once at construction.
    platform.set_downloads_dir(folder());
    fs::create_directories(folder());
    notices.attach(platform);
  }

  // The name is outside ASCII on purpose of coverage: the paths in every fixture test pass through
  // it.
  fs::path folder() const { return temp.path() / "İndirilenler"; }
  std::vector<std::string> logged() const { return log_messages(temp.path() / "log"); }
  // Answered, and with no file.
  bool refused_at_once(std::uint64_t id) const {
    // Two layers of optional: an empty outer one means the offer still waits, an empty inner one
    // means it was answered without a path. Checking only for a missing path would confuse the
    // two.
    const auto answer = platform.download_answer(id);
    return answer && !*answer;
  }

  ScopedTempDir temp;
  RecordingPlatform platform;
  host::Notices notices;
  Log log{temp.path() / "log"};
  // Moved only by the tests, so the limits on time are checked without sleeping.
  std::chrono::steady_clock::time_point now{};
  // The access rules' answer, as the test sets it.
  bool service = true;
  // The page access callback reads `service` at each call, so a test can withdraw access after
  // construction. It grants only the label "main" and leaves the second argument aside.
  Downloads downloads{
      platform, notices,
      [this](std::string_view label, std::string_view) { return service && label == "main"; }, log,
      [this] { return now; }};
};

TEST_F(DownloadsTest, AFileGoesToAPartialFileAndIsRenamedWhenComplete) {
  const auto part = platform.simulate_download(offer(7, "../rapor.pdf"));
  // The directory part of the suggested name is dropped, so "../rapor.pdf" cannot leave the
  // folder. While data arrives the file carries the .part suffix.
  ASSERT_EQ(part, folder() / "rapor.pdf.part");
  write_file_text(*part, "PDF");
  // An empty error means success. This call triggers the rename, so the content has to be written
  // before it.
  ASSERT_TRUE(platform.simulate_download_end(7, {}));

  EXPECT_EQ(read_file_text(folder() / "rapor.pdf"), "PDF");
  EXPECT_FALSE(fs::exists(*part));
  // The logged size is that of the 3 bytes written, not the 2048 the offer announced.
  EXPECT_THAT(logged(),
              ElementsAre("indirme: başladı rapor.pdf", "indirme: tamamlandı rapor.pdf (3 bayt)"));
  // One notice, updated in place; the finished one shows the file when clicked.
  ASSERT_EQ(platform.notices().size(), 1u);
  const auto& [id, notice] = *platform.notices().begin();
  EXPECT_EQ(notice.title, "İndirme tamamlandı");
  EXPECT_EQ(notice.body, "rapor.pdf");
  EXPECT_TRUE(notice.clickable);
  // Clears what the download itself recorded, so the exact match below sees only the effect of the
  // click.
  platform.clear_calls();
  ASSERT_TRUE(platform.simulate_notice_action(id, "default"));
  EXPECT_THAT(platform.calls(), ElementsAre("show in folder " + (folder() / "rapor.pdf").string()));
}

TEST_F(DownloadsTest, NamesInUseOnDiskOrByAnotherDownloadAreNeverOverwritten) {
  write_file_text(folder() / "a.txt", "eski");
  // A leftover partial file blocks its number as well: a.txt and a (1).txt are both taken, so the
  // first offer gets 2.
  write_file_text(folder() / "a (1).txt.part", "başka");
  const auto first = platform.simulate_download(offer(1, "a.txt"));
  const auto second = platform.simulate_download(offer(2, "a.txt"));
  ASSERT_EQ(first, folder() / "a (2).txt.part");
  // The first download's name counts as taken although the test has not written its file yet.
  ASSERT_EQ(second, folder() / "a (3).txt.part");

  // A file of the reserved name appeared while the download ran: the next number.
  write_file_text(*first, "bir");
  write_file_text(folder() / "a (2).txt", "araya giren");
  ASSERT_TRUE(platform.simulate_download_end(1, {}));
  EXPECT_EQ(read_file_text(folder() / "a (2).txt"), "araya giren");
  // Number 2 is now occupied and 3 belongs to the second download, which is still running, so the
  // finished file lands on 4.
  EXPECT_EQ(read_file_text(folder() / "a (4).txt"), "bir");
  EXPECT_EQ(read_file_text(folder() / "a.txt"), "eski");
}

// Both ends remove the partial file but treat the notice differently: a failure turns it into an
// error message, while a cancel closes it, since the user already knows.
TEST_F(DownloadsTest, AFailureOrACancelLeavesNothingBehind) {
  const auto failed = platform.simulate_download(offer(1, "f.bin"));
  const auto cancelled = platform.simulate_download(offer(2, "c.bin"));
  write_file_text(*failed, "yarım");
  write_file_text(*cancelled, "yarım");

  ASSERT_TRUE(platform.simulate_download_end(1, error("Network error")));
  ASSERT_TRUE(platform.simulate_download_end(2, error("cancelled"), /*cancelled=*/true));

  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_THAT(logged(), ElementsAre("indirme: başladı f.bin", "indirme: başladı c.bin",
                                    "indirme: HATA f.bin: Network error", "indirme: iptal c.bin"));
  EXPECT_EQ(platform.notices().at(1).title, "İndirme başarısız");
  EXPECT_EQ(platform.notices().at(1).body, "İndirilemedi: f.bin");
  EXPECT_EQ(platform.notices().count(2), 0u) << "the cancelled one's notice is closed";
}

// The limit counts from the last shown state. The report at 400 ms is dropped, and the one at 1100
// ms is shown as 1024 of 2048 bytes, or 50 percent.
TEST_F(DownloadsTest, ProgressIsShownAtMostOnceASecondAndItsButtonCancels) {
  ASSERT_TRUE(platform.simulate_download(offer(5, "big.iso")));
  const std::uint32_t id = platform.notices().begin()->first;
  EXPECT_EQ(platform.notices().at(id).progress, 0);

  now += std::chrono::milliseconds(400);
  ASSERT_TRUE(platform.simulate_download_progress(5, 512, 2048));
  EXPECT_EQ(platform.notices().at(id).progress, 0) << "too soon";
  now += std::chrono::milliseconds(700);
  ASSERT_TRUE(platform.simulate_download_progress(5, 1024, 2048));
  EXPECT_EQ(platform.notices().at(id).progress, 50);
  EXPECT_EQ(platform.notices().at(id).body, "big.iso — %50 · 1,0 KB / 2,0 KB");
  EXPECT_EQ(platform.notices().size(), 1u);

  platform.clear_calls();
  // The button only asks the platform to cancel. Cleaning up belongs to the end that the platform
  // reports afterwards, as the other tests play it.
  ASSERT_TRUE(platform.simulate_notice_action(id, "cancel"));
  EXPECT_THAT(platform.calls(), ElementsAre("cancel download 5"));
}

TEST_F(DownloadsTest, ADownloadDoneBeforeTheDesktopNamedItsNoticeStillShowsOnlyOne) {
  // Holds back the notice ids. Until an id is known, an update has nothing to replace and a close
  // has nothing to name, so both must be kept until the answer comes.
  platform.hold_notice_answers();
  const auto part = platform.simulate_download(offer(1, "hızlı.txt"));
  write_file_text(*part, "x");
  ASSERT_TRUE(platform.simulate_download_end(1, {}));
  // A second quick one, cancelled before its notice was named.
  ASSERT_TRUE(platform.simulate_download(offer(2, "iptal.txt")));
  ASSERT_TRUE(platform.simulate_download_end(2, error("cancelled"), /*cancelled=*/true));
  // The two first notices, then the finished one, sent only once the first was named.
  EXPECT_EQ(platform.answer_notices(), 3u);

  ASSERT_EQ(platform.notices().size(), 1u);
  const auto& [id, notice] = *platform.notices().begin();
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(notice.title, "İndirme tamamlandı");
  // The finished notice names the first one as the one it replaces; sent without that, it would
  // appear as a second notice.
  EXPECT_EQ(notice.replaces, 1u);
  EXPECT_THAT(platform.calls(), testing::Contains("close notice 2"));
}

TEST_F(DownloadsTest, RefusedOffersGetNoFileAndNoNotice) {
  EXPECT_EQ(platform.simulate_download(offer(1, "a", "settings", "orvan-app://app/settings.html")),
            std::nullopt);
  // Takes the folder away after construction, and the next offer already fails. This is logged as
  // an error, unlike the refusal before it.
  platform.set_downloads_dir(std::nullopt);
  EXPECT_EQ(platform.simulate_download(offer(2, "a")), std::nullopt);
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_THAT(logged(),
              ElementsAre("indirme: reddedildi (settings)", "indirme: HATA indirme klasörü yok"));
  // The end of a download that never started is nobody's.
  EXPECT_TRUE(platform.simulate_download_end(1, {}));
  // Still the two lines from above: the stray end is accepted and adds nothing to the log.
  EXPECT_EQ(logged().size(), 2u);
}

TEST_F(DownloadsTest, APageTheAccessRulesDoNotGrantSavesNothing) {
  // Same window and a loopback address that the refusal table allows for a service page, so the
  // access callback alone decides here.
  service = false;
  EXPECT_EQ(platform.simulate_download(
                offer(1, "a.txt", "main", "http://127.0.0.1:48160/", "http://127.0.0.1:48160/a")),
            std::nullopt);
  EXPECT_TRUE(refused_at_once(1)) << "refused at once, not left waiting";
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_TRUE(platform.notices().empty());
  EXPECT_THAT(logged(), ElementsAre("indirme: reddedildi (main)"));
}

// Offers of a page with the user's presses counted as the platform counts them.
platform::DownloadOffer pressed(std::uint64_t id, std::uint64_t user_inputs) {
  auto o = offer(id, "f" + std::to_string(id) + ".txt");
  // Offers with an equal count had no press between them and belong to one run; a higher count
  // starts a new run.
  o.user_inputs = user_inputs;
  return o;
}

// Covers the question's whole course: a few free downloads, a wait, permission for the rest of the
// run, and a fresh start at the next press. The literal ids 4 and 5 stay clear of the loop only
// while kUnaskedDownloads is 3 or less.
TEST_F(DownloadsTest, FilesSavedOneAfterAnotherWithoutTheUserAskTheUserFirst) {
  for (std::uint64_t id = 1; id <= kUnaskedDownloads; ++id) {
    ASSERT_TRUE(platform.simulate_download(pressed(id, 7))) << id;
  }
  // The next ones wait for the question's answer; only one question is shown.
  EXPECT_EQ(platform.simulate_download(pressed(4, 7)), std::nullopt);
  EXPECT_EQ(platform.simulate_download(pressed(5, 7)), std::nullopt);
  // An empty answer here means undecided. simulate_download returned nullopt as it does for a
  // refusal, so this check is what tells a wait from a no.
  EXPECT_FALSE(platform.download_answer(4));
  EXPECT_FALSE(platform.download_answer(5));
  ASSERT_EQ(platform.choices().size(), 1u);
  const auto& question = platform.choices().front();
  EXPECT_EQ(question.parent, "main");
  EXPECT_THAT(question.text, testing::StartsWith("Bu sayfa birden çok dosya indirmek istiyor."));
  EXPECT_THAT(question.text, testing::HasSubstr("https://orvan.example"));
  EXPECT_EQ(question.accept, "İzin _ver");
  EXPECT_EQ(question.decline, "_Reddet");

  // One answer settles both waiting offers, and they get their paths only now.
  platform.answer_choice({.accepted = true});
  EXPECT_EQ(platform.download_answer(4), folder() / "f4.txt.part");
  EXPECT_EQ(platform.download_answer(5), folder() / "f5.txt.part");
  // Allowed: the rest of this run goes on without another question.
  EXPECT_TRUE(platform.simulate_download(pressed(6, 7)));
  EXPECT_EQ(platform.choices().size(), 1u);
  // The user's next press starts anew: a few free, then the question again.
  for (std::uint64_t id = 7; id < 7 + kUnaskedDownloads; ++id) {
    ASSERT_TRUE(platform.simulate_download(pressed(id, 8))) << id;
  }
  // The permission did not carry over to the new press: once its free downloads are used up, the
  // next offer waits behind a second question.
  EXPECT_EQ(platform.simulate_download(pressed(20, 8)), std::nullopt);
  EXPECT_EQ(platform.choices().size(), 2u);
  EXPECT_THAT(logged(), testing::Contains("indirme: soruluyor (art arda)"));
}

// The counterpart to the permission: a no holds for the rest of the run. It answers the waiting
// offer, refuses later ones without a question, and ends with the user's next press.
TEST_F(DownloadsTest, ARefusedRunOfDownloadsSavesNothingMoreUntilTheUserActs) {
  for (std::uint64_t id = 1; id <= kUnaskedDownloads; ++id) {
    ASSERT_TRUE(platform.simulate_download(pressed(id, 0)));
  }
  EXPECT_EQ(platform.simulate_download(pressed(4, 0)), std::nullopt);
  platform.answer_choice({.accepted = false});
  EXPECT_TRUE(refused_at_once(4));
  EXPECT_FALSE(fs::exists(folder() / "f4.txt.part"));
  // Refused without asking again.
  EXPECT_EQ(platform.simulate_download(pressed(5, 0)), std::nullopt);
  EXPECT_TRUE(refused_at_once(5));
  // Nothing is pending, and the total stays at one, so the refusal of number 5 did not put up and
  // withdraw a question either.
  EXPECT_EQ(platform.pending_choices(), 0u);
  EXPECT_EQ(platform.choices().size(), 1u);
  // A press of the user: the page may save again.
  EXPECT_TRUE(platform.simulate_download(pressed(6, 1)));
  const auto lines = logged();
  // Offers 4 and 5 are logged one by one, apart from the single line for the user's decision
  // checked below.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "indirme: reddedildi (art arda)"), 2)
      << "the waiting one and the next";
  EXPECT_THAT(lines, testing::Contains("indirme: art arda reddedildi"));
}

TEST_F(DownloadsTest, TheFreeDownloadsComeBackAfterAQuietWhileAndTheWaitingAreBounded) {
  for (std::uint64_t id = 1; id <= kUnaskedDownloads; ++id) {
    ASSERT_TRUE(platform.simulate_download(pressed(id, 0)));
  }
  // One second past the window, so the earlier downloads no longer count. The press count stays 0,
  // which leaves the passing of time as the only reason the next offer is free.
  now += kBurstWindow + std::chrono::seconds(1);
  EXPECT_TRUE(platform.simulate_download(pressed(10, 0))) << "the earlier ones are long past";
  // Offer 10 used one free place, so this loop takes the remaining ones, and the offers from 100
  // on have to wait.
  for (std::uint64_t id = 11; id < 10 + kUnaskedDownloads; ++id) {
    ASSERT_TRUE(platform.simulate_download(pressed(id, 0)));
  }
  for (std::uint64_t id = 100; id < 100 + kMaxWaiting; ++id) {
    EXPECT_EQ(platform.simulate_download(pressed(id, 0)), std::nullopt);
    EXPECT_FALSE(platform.download_answer(id)) << "waits";
  }
  // The question is left unanswered, so the queue is full with kMaxWaiting offers. Without a
  // bound, a page could pile up waiting offers for as long as nobody answers.
  EXPECT_EQ(platform.simulate_download(pressed(999, 0)), std::nullopt);
  EXPECT_TRUE(refused_at_once(999)) << "one too many is refused at once";
  EXPECT_EQ(platform.choices().size(), 1u);
}

TEST_F(DownloadsTest, ADownloadThatWouldFillTheDiskIsRefusedOrStoppedAndLeavesNothing) {
  // 64 MiB file system: its floor is 3.2 MiB.
  const std::uint64_t capacity = 64ull << 20;
  // The free space comes first, then the capacity. An 8 MiB file would leave 2 MiB of the 10,
  // which is under the floor, so it is refused before a partial file exists.
  platform.set_disk_space(platform::DiskSpace{10ull << 20, capacity});
  auto big = offer(1, "büyük.iso");
  big.size = 8ull << 20;
  EXPECT_EQ(platform.simulate_download(big), std::nullopt);
  EXPECT_EQ(platform.notices().begin()->second.title, "İndirme başarısız");
  EXPECT_EQ(platform.notices().begin()->second.body, "Diskte yeterli boş yer yok: büyük.iso");

  // One of unknown size starts, and stops when the space falls under the floor.
  auto unsized = offer(2, "akış.bin");
  // Without a size there is nothing to subtract in advance, so only the free space reported along
  // the way can stop this one.
  unsized.size.reset();
  const auto part = platform.simulate_download(unsized);
  ASSERT_TRUE(part);
  write_file_text(*part, "yarım");
  platform.clear_calls();
  ASSERT_TRUE(platform.simulate_download_progress(2, 1 << 20, std::nullopt));
  EXPECT_TRUE(platform.calls().empty()) << "still room";
  platform.set_disk_space(platform::DiskSpace{3ull << 20, capacity});
  ASSERT_TRUE(platform.simulate_download_progress(2, 2 << 20, std::nullopt));
  // The 3 MiB now free are under the 3.2 MiB floor, so the manager asks for the cancel itself.
  EXPECT_THAT(platform.calls(), ElementsAre("cancel download 2"));
  // Arrives marked as cancelled, just like a cancel by the user. The manager has to remember that
  // it stopped the download for lack of space, or the notice would be closed without a word.
  ASSERT_TRUE(platform.simulate_download_end(2, error("cancelled"), /*cancelled=*/true));
  EXPECT_TRUE(fs::is_empty(folder()));
  const auto stopped =
      std::find_if(platform.notices().begin(), platform.notices().end(),
                   [](const auto& n) { return n.second.body.find("akış") != std::string::npos; });
  ASSERT_NE(stopped, platform.notices().end());
  EXPECT_EQ(stopped->second.title, "İndirme durduruldu");
  EXPECT_EQ(stopped->second.body, "Diskte yeterli boş yer yok: akış.bin");
  EXPECT_THAT(logged(),
              ElementsAre("indirme: HATA diskte yer yok: büyük.iso", "indirme: başladı akış.bin",
                          "indirme: HATA diskte yer yok: akış.bin"));
}

TEST_F(DownloadsTest, AKnownSizeStopsWhenWhatIsLeftNoLongerFits) {
  const std::uint64_t capacity = 64ull << 20;
  platform.set_disk_space(platform::DiskSpace{20ull << 20, capacity});
  auto sized = offer(1, "x.bin");
  sized.size = 12ull << 20;
  // Accepted at first: 20 MiB free less 12 MiB leaves 8, well over the floor.
  ASSERT_TRUE(platform.simulate_download(sized));
  platform.clear_calls();
  // Another writer took space meanwhile: 6 MiB left to come, 8 MiB free, 3.2 MiB floor.
  platform.set_disk_space(platform::DiskSpace{8ull << 20, capacity});
  ASSERT_TRUE(platform.simulate_download_progress(1, 6ull << 20, 12ull << 20));
  // Finishing would leave 2 MiB. The 8 MiB free are still above the floor, so a check of the
  // present free space alone would let this one run on.
  EXPECT_THAT(platform.calls(), ElementsAre("cancel download 1"));
}

TEST_F(DownloadsTest, AnEntryThatAppearsAtTheNameMeanwhileIsKeptEvenADanglingLink) {
  const auto part = platform.simulate_download(offer(1, "a.txt"));
  ASSERT_EQ(part, folder() / "a.txt.part");
  write_file_text(*part, "indirilen");
  // Pointing nowhere, it does not "exist" to a check that follows links.
  fs::create_symlink(temp.path() / "yok" / "hedef", folder() / "a.txt");
  ASSERT_TRUE(platform.simulate_download_end(1, {}));

  // Looks at the link itself. A rename straight onto a.txt would have replaced the link with the
  // file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder() / "a.txt")));
  EXPECT_EQ(fs::read_symlink(folder() / "a.txt"), temp.path() / "yok" / "hedef");
  // The link's target must not come into being, which shows that nothing was written through the
  // link.
  EXPECT_FALSE(fs::exists(temp.path() / "yok"));
  EXPECT_EQ(read_file_text(folder() / "a (1).txt"), "indirilen");
  EXPECT_FALSE(fs::exists(*part));
  // A dangling link also takes its name from the next download.
  EXPECT_EQ(platform.simulate_download(offer(2, "a.txt")), folder() / "a (2).txt.part");
}

// Covers the end of the numbering: with the plain name and the numbers 1 to 999 taken, the manager
// gives up, removes the partial file and reports the failure.
TEST_F(DownloadsTest, WhenTheFileCannotTakeAnyNameItsPartialFileGoesToo) {
  const auto part = platform.simulate_download(offer(1, "b.txt"));
  ASSERT_TRUE(part);
  write_file_text(*part, "indirilen");
  // Written after the download began, so that it could reserve b.txt and loses the name only at
  // the end.
  write_file_text(folder() / "b.txt", "");
  // Uses the same numbered_name as the code's naming helpers, so the blockers follow its format if
  // that changes.
  for (int n = 1; n <= 999; ++n) write_file_text(folder() / numbered_name("b.txt", n), "");
  ASSERT_TRUE(platform.simulate_download_end(1, {}));
  EXPECT_FALSE(fs::exists(*part));
  // The blocker is still empty; an overwrite would show up here as the downloaded text.
  EXPECT_EQ(read_file_text(folder() / "b.txt"), "");
  EXPECT_EQ(platform.notices().begin()->second.body, "Kaydedilemedi: b.txt");
  EXPECT_THAT(logged(), testing::Contains("indirme: HATA b.txt: yer yok"));
}

}  // namespace
}  // namespace orvan::downloads
