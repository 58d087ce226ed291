#include "downloads/file_name.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace orvan::downloads {
namespace {

TEST(SafeFileName, KeepsOnlyAPlainNameOfWhatWasSuggested) {
  const struct {
    std::string suggested;
    std::string name;
  } cases[] = {
      {"rapor.pdf", "rapor.pdf"},
      {"Sürüm notları 1.2.txt", "Sürüm notları 1.2.txt"},
      // Folder pieces of either kind, and ways out of the folder.
      {"../../.config/autostart/x.desktop", "x.desktop"},
      {"C:\\Users\\a\\evil.exe", "evil.exe"},
      {"a/b/", "indirme"},
      {"..", "indirme"},
      // Hidden, and trailing dots or spaces that some systems drop.
      {".bashrc", "bashrc"},
      {"...profile", "profile"},
      {"  dosya.txt . ", "dosya.txt"},
      // Control and invisible characters, and a right-to-left override that would show
      // "evil\u202Etxt.exe" as "evilexe.txt".
      {std::string("a\nb\tc\x7f") + "d.txt", "abcd.txt"},
      {"evil\u202Etxt.exe", "eviltxt.exe"},
      {"zero\u200Bwidth.txt", "zerowidth.txt"},
      // Separators, fillers, tags and private or unassigned code points would hide the real
      // ending: "fatura.pdf\u2028.desktop" shows as "fatura.pdf" on one line.
      {"fatura.pdf\u2028\u2028\u2028.desktop", "fatura.pdf.desktop"},
      {"a\u2029b.txt", "ab.txt"},
      {"fatura.pdf\u3164\u3164\u3164.sh", "fatura.pdf.sh"},
      {"\u115F\u1160x\uFFA0.txt", "x.txt"},
      {"rapor\U000E0041\U000E0042\U000E007F.exe", "rapor.exe"},
      {"a\u00ADb\u2060c\u180E.txt", "abc.txt"},
      {"gizli\uE000\U000F0000\U0010FFFD.txt", "gizli.txt"},
      {"yok\u0378\uFFFF\U0010FFFF.txt", "yok.txt"},
      // Only invisible ones between the dot and the name: the dot still leads.
      {"\u2028.bashrc", "bashrc"},
      {"not.txt\u2028 ", "not.txt"},
      // What is seen stays.
      {"Ödeme İçin Şablon ığüç.xlsx", "Ödeme İçin Şablon ığüç.xlsx"},
      {"rapor 😀 报告.pdf", "rapor 😀 报告.pdf"},
      // Bytes that are no UTF-8 go; nothing left: the fallback.
      {"\xff\xfe.txt", "txt"},
      {"", "indirme"},
      {"\x01\x02", "indirme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(safe_file_name(c.suggested), c.name);
  }
}

TEST(SafeFileName, CutsALongNameToWholeCharactersAndKeepsItsExtension) {
  const std::string long_stem(300, 'a');
  EXPECT_EQ(safe_file_name(long_stem + ".tar.gz"), std::string(193, 'a') + ".tar.gz");
  // Two-byte characters are never cut in half.
  std::string turkish;
  for (int i = 0; i < 150; ++i) turkish += "ş";
  const std::string cut = safe_file_name(turkish + ".pdf");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with(".pdf"));
  EXPECT_EQ((cut.size() - 4) % 2, 0u);
  // A cut that lands on spaces or dots takes them off too (found by fuzzing).
  const std::string spaced = std::string(190, 'a') + std::string(30, ' ') + "b.txt";
  EXPECT_EQ(safe_file_name(spaced), std::string(190, 'a') + ".txt");
  EXPECT_EQ(safe_file_name(std::string(250, ' ') + "x" + std::string(250, '.') + "y.pdf"), "x.pdf");
  // An "extension" that is itself too long is not one.
  EXPECT_EQ(safe_file_name("x." + std::string(400, 'e')).size(), 200u);
}

TEST(NumberedName, GoesBeforeTheWholeExtension) {
  EXPECT_EQ(numbered_name("rapor.pdf", 1), "rapor (1).pdf");
  EXPECT_EQ(numbered_name("kaynak.tar.gz", 2), "kaynak (2).tar.gz");
  EXPECT_EQ(numbered_name("README", 3), "README (3)");
  EXPECT_EQ(numbered_name("v1.2.3.zip", 1), "v1.2.3 (1).zip");
}

TEST(FreeName, TakesTheFirstNameNotInUse) {
  std::set<std::string> used = {"a.txt", "a (1).txt", "a (2).txt"};
  auto taken = [&used](const std::string& n) { return used.count(n) > 0; };
  EXPECT_EQ(free_name("b.txt", taken), "b.txt");
  EXPECT_EQ(free_name("a.txt", taken), "a (3).txt");
  EXPECT_EQ(free_name("a.txt", [](const std::string&) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace orvan::downloads
