/*
 * Checks the one-line summary of a paste or drop: the files given come first, then the refused
 * ones with the reason, then a note if the page did not take the transfer.
 */
#include "page_files/report.h"

#include <gtest/gtest.h>

namespace orvan::page_files {
namespace {

using platform::FileTransfer;
using platform::Refusal;
using platform::Transfer;

TEST(ReportLine, NamesWhatThePageGotWhatItDidNotAndWhy) {
  // After the address come the kind of transfer, the files given, the files refused and whether
  // the page took it. A file without a type shows its size alone, as in `veri (3 bayt)`. With both
  // lists empty, the last flag picks between `sayfa almadı` and `dosya yok`.
  const struct {
    FileTransfer transfer;
    std::string line;
  } cases[] = {
      {{"main", "http://x/", Transfer::Paste, {{"image.png", "image/png", 277}}, {}, true},
       "yapıştırma: image.png (image/png, 277 bayt)"},
      {{"main",
        "http://x/",
        Transfer::Drop,
        {{"a.txt", "text/plain", 11}, {"veri", "", 3}},
        {{"b.iso", Refusal::TooLarge}, {"c", Refusal::TooMany}},
        true},
       "bırakma: a.txt (text/plain, 11 bayt), veri (3 bayt), b.iso verilmedi (25 MB'tan büyük), "
       "c verilmedi (en çok 10 dosya)"},
      {{"main", "http://x/", Transfer::Paste, {}, {{"image.png", Refusal::NotOfItsType}}, true},
       "yapıştırma: image.png verilmedi (içeriği türüne uymuyor)"},
      {{"main", "http://x/", Transfer::Paste, {}, {{"image.png", Refusal::Empty}}, true},
       "yapıştırma: image.png verilmedi (boş)"},
      {{"main", "http://x/", Transfer::Drop, {}, {{"klasör", Refusal::Unreadable}}, false},
       "bırakma: klasör verilmedi (okunamadı), sayfa almadı"},
      {{"main", "http://x/", Transfer::Paste, {}, {}, false}, "yapıştırma: sayfa almadı"},
      {{"main", "http://x/", Transfer::Drop, {}, {}, true}, "bırakma: dosya yok"},
  };
  for (const auto& c : cases) EXPECT_EQ(report_line(c.transfer), c.line);
}

}  // namespace
}  // namespace orvan::page_files
