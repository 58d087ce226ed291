#include "base/unicode_invisible.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvan::unicode {
namespace {

TEST(Invisible, DropsWhatDrawsNothingAndKeepsWhatIsSeen) {
  const struct {
    char32_t c;
    bool invisible;
  } cases[] = {
      // Controls (Cc).
      {0x00, true},
      {0x0A, true},
      {0x1F, true},
      {0x7F, true},
      {0x9F, true},
      // Format characters (Cf): soft hyphen, bidi marks and overrides, zero widths, the BOM, the
      // Mongolian vowel separator, tag characters.
      {0x00AD, true},
      {0x200B, true},
      {0x200F, true},
      {0x202E, true},
      {0x2066, true},
      {0xFEFF, true},
      {0x180E, true},
      {0xE0001, true},
      {0xE0041, true},
      {0xE007F, true},
      // Line and paragraph separators (Zl, Zp).
      {0x2028, true},
      {0x2029, true},
      // Private use (Co), in the BMP and the supplementary planes.
      {0xE000, true},
      {0xF8FF, true},
      {0xF0000, true},
      {0x10FFFD, true},
      // Surrogates (Cs), unassigned (Cn) and noncharacters.
      {0xD800, true},
      {0xDFFF, true},
      {0x0378, true},
      {0xFFFE, true},
      {0xFFFF, true},
      {0x10FFFF, true},
      {0x2FFFE, true},
      // Hangul fillers.
      {0x115F, true},
      {0x1160, true},
      {0x3164, true},
      {0xFFA0, true},
      // What is seen stays: letters, Turkish ones too, spaces, digits, symbols, emoji, CJK.
      {U'a', false},
      {U' ', false},
      {U'.', false},
      {U'ş', false},
      {U'İ', false},
      {U'ı', false},
      {U'€', false},
      {0x1F600, false},
      {0x4E00, false},
      {0x9FFF, false},
      {0x20000, false},
      {0x1161, false},
      {0x3165, false},
      {0xFFFD, false},
      {0x00A0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<std::uint32_t>(c.c)));
    EXPECT_EQ(invisible(c.c), c.invisible);
  }
}

// The table against the character database it was made from, code point by code point.
TEST(Invisible, AgreesWithTheUnicodeCharacterDatabase) {
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  ASSERT_TRUE(data) << "UnicodeData.txt (Debian's unicode-data, tools/setup.sh installs it)";
  std::vector<std::string> category(0x110000, "Cn");
  std::string line;
  std::uint32_t first = 0;
  while (std::getline(data, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    ASSERT_GE(fields.size(), 3u) << line;
    const auto cp = static_cast<std::uint32_t>(std::stoul(fields[0], nullptr, 16));
    if (fields[1].ends_with(", First>")) {
      first = cp;
      continue;
    }
    const auto from = fields[1].ends_with(", Last>") ? first : cp;
    for (auto c = from; c <= cp; ++c) category[c] = fields[2];
  }
  std::size_t wrong = 0;
  for (std::uint32_t c = 0; c < category.size(); ++c) {
    const std::string& cat = category[c];
    const bool filler = c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
    const bool expected = filler || cat == "Cc" || cat == "Cf" || cat == "Zl" || cat == "Zp" ||
                          cat == "Co" || cat == "Cs" || cat == "Cn";
    if (invisible(static_cast<char32_t>(c)) != expected && ++wrong <= 5) {
      ADD_FAILURE() << "U+" << std::hex << c << " (" << cat << ")";
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace orvan::unicode
