/*
 * Follows a download from the page's offer to the finished file, with a recording platform, a real
 * temporary folder and a clock moved by hand. The tests play the browser engine: they make an
 * offer, get back the path to write to, write the file themselves and then report progress or the
 * end. The offer's id ties these steps together, so a report must carry the id of its own offer.
 * Which offers are allowed and how progress is worded are checked on their own, without the
 * fixture.
 */
#include "downloads/downloads.h"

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

// The defaults make up an offer that is allowed, so a test spells out only the part it is about.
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

TEST(DownloadsAllowed, OnlyWebPagesOfTheMainWindowDownloadWebContent) {
  // Window, page and address must each pass. The start page row has a good window and address and
  // fails by its page alone; the last two rows have a good window and page and fail by their
  // address.
  const struct {
    const char* what;
    platform::DownloadOffer offer;
    bool allowed;
  } cases[] = {
      {"a service page", offer(1, "a"), true},
      {"the loopback service",
       offer(1, "a", "main", "http://127.0.0.1:48160/", "http://127.0.0.1:48160/dosya/a"), true},
      {"a file the page made",
       offer(1, "a", "main", "https://orvan.example/", "blob:https://orvan.example/1-2"), true},
      {"a data address", offer(1, "a", "main", "https://orvan.example/", "data:text/plain,x"),
       true},
      {"the shell's own start page", offer(1, "a", "main", "orvan-app://app/index.html"), false},
      {"the settings window", offer(1, "a", "settings", "orvan-app://app/settings.html"), false},
      {"the palette", offer(1, "a", "quick", "orvan-app://app/quick.html"), false},
      {"no window", offer(1, "a", "", ""), false},
      {"a local file", offer(1, "a", "main", "https://orvan.example/", "file:///etc/passwd"),
       false},
      {"the local scheme",
       offer(1, "a", "main", "https://orvan.example/", "orvan-app://app/index.html"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(allowed(c.offer), c.allowed);
  }
}

TEST(DownloadsProgressText, SaysHowFarInTurkishUnits) {
  EXPECT_EQ(progress_text(512, std::nullopt), "512 bayt");
  // 3355443 / 1048576 is just under 3.2, written with a decimal comma. Of 7340032 bytes (7 ×
  // 1048576) it is 45.7 percent, shown as 45: the percentage is cut, not rounded. A total of 0
  // counts as unknown, which also avoids a division by zero, and 900 of 100 stops at 100 percent.
  EXPECT_EQ(progress_text(3355443, std::nullopt), "3,2 MB");
  EXPECT_EQ(progress_text(3355443, 7340032), "%45 · 3,2 MB / 7,0 MB");
  EXPECT_EQ(progress_text(10, 0), "10 bayt");
  EXPECT_EQ(progress_text(900, 100), "%100 · 900 bayt / 100 bayt");
}

class DownloadsTest : public testing::Test {
 protected:
  // The body runs after all members exist, so Downloads is built before it has a folder. That
  // works because the folder is asked for at each offer, and no offer can come earlier than this.
  DownloadsTest() {
    platform.set_downloads_dir(folder());
    fs::create_directories(folder());
    notices.attach(platform);
  }

  fs::path folder() const { return temp.path() / "İndirilenler"; }
  std::vector<std::string> logged() const { return log_messages(temp.path() / "log"); }

  // The order of the members matters: downloads is given the platform, the notices, the log and a
  // clock that reads now, so it comes last, to be built after them and destroyed before them.
  ScopedTempDir temp;
  RecordingPlatform platform;
  host::Notices notices;
  Log log{temp.path() / "log"};
  std::chrono::steady_clock::time_point now{};
  Downloads downloads{platform, notices, log, [this] { return now; }};
};

TEST_F(DownloadsTest, AFileGoesToAPartialFileAndIsRenamedWhenComplete) {
  // The folder part of the suggestion is dropped, so the file stays inside the download folder.
  const auto part = platform.simulate_download(offer(7, "../rapor.pdf"));
  ASSERT_EQ(part, folder() / "rapor.pdf.part");
  // Three bytes, although the offer announced 2048: the size in the log line below is that of the
  // real file.
  write_file_text(*part, "PDF");
  ASSERT_TRUE(platform.simulate_download_end(7, {}));

  EXPECT_EQ(read_file_text(folder() / "rapor.pdf"), "PDF");
  EXPECT_FALSE(fs::exists(*part));
  EXPECT_THAT(logged(),
              ElementsAre("indirme: başladı rapor.pdf", "indirme: tamamlandı rapor.pdf (3 bayt)"));
  // One notice, updated in place; the finished one shows the file when clicked.
  ASSERT_EQ(platform.notices().size(), 1u);
  const auto& [id, notice] = *platform.notices().begin();
  EXPECT_EQ(notice.title, "İndirme tamamlandı");
  EXPECT_EQ(notice.body, "rapor.pdf");
  EXPECT_TRUE(notice.clickable);
  platform.clear_calls();
  ASSERT_TRUE(platform.simulate_notice_action(id, "default"));
  EXPECT_THAT(platform.calls(), ElementsAre("show in folder " + (folder() / "rapor.pdf").string()));
}

TEST_F(DownloadsTest, NamesInUseOnDiskOrByAnotherDownloadAreNeverOverwritten) {
  write_file_text(folder() / "a.txt", "eski");
  // A partial file alone blocks its number, even with no "a (1).txt" beside it. The first download
  // therefore gets 2. The second must get 3 although the test has not yet written anything for the
  // first.
  write_file_text(folder() / "a (1).txt.part", "başka");
  const auto first = platform.simulate_download(offer(1, "a.txt"));
  const auto second = platform.simulate_download(offer(2, "a.txt"));
  ASSERT_EQ(first, folder() / "a (2).txt.part");
  ASSERT_EQ(second, folder() / "a (3).txt.part");

  // A file of the reserved name appeared while the download ran: the next number.
  write_file_text(*first, "bir");
  // Number 2 is now taken on disk and 3 still belongs to the running second download, so the first
  // one ends up as 4.
  write_file_text(folder() / "a (2).txt", "araya giren");
  ASSERT_TRUE(platform.simulate_download_end(1, {}));
  EXPECT_EQ(read_file_text(folder() / "a (2).txt"), "araya giren");
  EXPECT_EQ(read_file_text(folder() / "a (4).txt"), "bir");
  EXPECT_EQ(read_file_text(folder() / "a.txt"), "eski");
}

TEST_F(DownloadsTest, AFailureOrACancelLeavesNothingBehind) {
  const auto failed = platform.simulate_download(offer(1, "f.bin"));
  const auto cancelled = platform.simulate_download(offer(2, "c.bin"));
  write_file_text(*failed, "yarım");
  write_file_text(*cancelled, "yarım");

  ASSERT_TRUE(platform.simulate_download_end(1, error("Network error")));
  // A cancel arrives with an error text too. The flag is what makes it "iptal" in the log, without
  // a failure notice.
  ASSERT_TRUE(platform.simulate_download_end(2, error("cancelled"), /*cancelled=*/true));

  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_THAT(logged(), ElementsAre("indirme: başladı f.bin", "indirme: başladı c.bin",
                                    "indirme: HATA f.bin: Network error", "indirme: iptal c.bin"));
  EXPECT_EQ(platform.notices().at(1).title, "İndirme başarısız");
  EXPECT_EQ(platform.notices().at(1).body, "İndirilemedi: f.bin");
  EXPECT_EQ(platform.notices().count(2), 0u) << "the cancelled one's notice is closed";
}

TEST_F(DownloadsTest, ProgressIsShownAtMostOnceASecondAndItsButtonCancels) {
  ASSERT_TRUE(platform.simulate_download(offer(5, "big.iso")));
  const std::uint32_t id = platform.notices().begin()->first;
  EXPECT_EQ(platform.notices().at(id).progress, 0);

  // 400 ms after the first notice the 25 percent is held back. After 700 ms more, 1100 in all, the
  // next report gets through and shows 50.
  now += std::chrono::milliseconds(400);
  ASSERT_TRUE(platform.simulate_download_progress(5, 512, 2048));
  EXPECT_EQ(platform.notices().at(id).progress, 0) << "too soon";
  now += std::chrono::milliseconds(700);
  ASSERT_TRUE(platform.simulate_download_progress(5, 1024, 2048));
  EXPECT_EQ(platform.notices().at(id).progress, 50);
  EXPECT_EQ(platform.notices().at(id).body, "big.iso — %50 · 1,0 KB / 2,0 KB");
  EXPECT_EQ(platform.notices().size(), 1u);

  platform.clear_calls();
  ASSERT_TRUE(platform.simulate_notice_action(id, "cancel"));
  // The button only asks the platform to cancel; the download's end would be reported separately,
  // as in the test above.
  EXPECT_THAT(platform.calls(), ElementsAre("cancel download 5"));
}

TEST_F(DownloadsTest, ADownloadDoneBeforeTheDesktopNamedItsNoticeStillShowsOnlyOne) {
  // Until the answers are given, Downloads has no id for its notices. It can neither replace nor
  // close them and has to remember what to do once an id arrives.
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
  EXPECT_EQ(notice.replaces, 1u);
  // Looks for one call among several, since the recorded calls were not cleared and hold the
  // notices as well.
  EXPECT_THAT(platform.calls(), testing::Contains("close notice 2"));
}

TEST_F(DownloadsTest, RefusedOffersGetNoFileAndNoNotice) {
  EXPECT_EQ(platform.simulate_download(offer(1, "a", "settings", "orvan-app://app/settings.html")),
            std::nullopt);
  // This second offer is one that is allowed; it fails only for want of a folder and is logged as
  // an error, not as a refusal.
  platform.set_downloads_dir(std::nullopt);
  EXPECT_EQ(platform.simulate_download(offer(2, "a")), std::nullopt);
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_THAT(logged(),
              ElementsAre("indirme: reddedildi (settings)", "indirme: HATA indirme klasörü yok"));
  // The end of a download that never started is nobody's.
  EXPECT_TRUE(platform.simulate_download_end(1, {}));
  // Still the two lines from before, so the end of the unknown download was not logged.
  EXPECT_EQ(logged().size(), 2u);
}

}  // namespace
}  // namespace orvan::downloads
