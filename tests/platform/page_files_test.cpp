/*
 * Exercises the path by which clipboard pictures and files reach a web page: a picture type is
 * picked from the offered targets, the bytes are checked against that type and a size bound, and
 * the files are packed into JSON. The tests share only the sample byte strings and the type lookup
 * below, so they can run in any order. JSON results are mostly parsed before they are compared, so
 * key order and spacing are left free.
 */
#include "platform/page_files.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvan::platform::page_files {
namespace {

using namespace std::string_literals;

// Eight signature bytes and four more, 12 in all, so a cut to 7 bytes breaks the signature by one
// byte.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
const std::string kJpeg = "\xff\xd8\xff\xe0JFIF";
const std::string kGif87 = "GIF87a\x01\x00";
const std::string kGif89 = "GIF89a\x01\x00";
// The s suffix keeps the zero bytes of the length field; a plain literal would end at the first of
// them and lose the WEBP mark.
const std::string kWebp = "RIFF\x10\x00\x00\x00WEBPVP8 "s;

// Looks a type up in the list under test, so the cases use the same entries as the program. An
// unknown name fails the test without stopping it and yields an empty type.
PictureType type(std::string_view mime) {
  for (const auto& t : picture_types()) {
    if (t.mime == mime) return t;
  }
  ADD_FAILURE() << "no picture type " << mime;
  return {};
}

TEST(PictureTypes, ArePngWebpJpegAndGifNamedAsBrowsersNameThem) {
  const std::vector<PictureType> expected{
      {"image/png", "image.png"},
      {"image/webp", "image.webp"},
      {"image/jpeg", "image.jpeg"},
      {"image/gif", "image.gif"},
  };
  // Copied into a vector so that one comparison covers number, names and order; the order counts,
  // because it is also the order of preference choose_picture shows below.
  EXPECT_EQ(std::vector<PictureType>(picture_types().begin(), picture_types().end()), expected);
}

TEST(ChoosePicture, TakesTheBestTypeTheClipboardOffersAndNothingElse) {
  const struct {
    std::vector<std::string> targets;
    std::optional<std::string_view> chosen;
  } cases[] = {
      {{"TARGETS", "image/png"}, "image/png"},
      // What a GTK program offers for a picture: every type its image loaders write.
      {{"image/bmp", "image/jpeg", "image/tiff", "image/png", "image/x-icon"}, "image/png"},
      {{"image/gif", "image/webp"}, "image/webp"},
      {{"image/gif", "image/jpeg"}, "image/jpeg"},
      {{"image/gif"}, "image/gif"},
      {{"image/bmp", "image/tiff", "image/svg+xml"}, std::nullopt},
      {{"UTF8_STRING", "text/plain", "text/uri-list"}, std::nullopt},
      // Target names are exact: no other spelling stands for a type.
      {{"IMAGE/PNG", "image/png;x=1", "image/jpg", "png"}, std::nullopt},
      {{}, std::nullopt},
  };
  // The offer's own order has no say: gif before webp still gives webp, and png wins from fourth
  // place.
  for (const auto& c : cases) {
    const auto chosen = choose_picture(c.targets);
    std::string all;
    for (const auto& target : c.targets) all += target + " ";
    // An ASSERT, because the next line reads c.chosen whenever something was chosen and must not
    // do so on an empty optional.
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << all;
    if (chosen) EXPECT_EQ(chosen->mime, *c.chosen) << all;
  }
}

TEST(CheckPicture, AcceptsBytesOfTheirTypeWithinTheBound) {
  // Padded to exactly kMaxFileBytes, so the case that adds one byte is the smallest that is too
  // large. The zeros after the head also show that the picture itself is not decoded.
  const std::string large_png = kPng + std::string(kMaxFileBytes - kPng.size(), '\0');
  const struct {
    std::string_view mime;
    std::string bytes;
    std::optional<Refusal> refusal;
  } cases[] = {
      {"image/png", kPng, std::nullopt},
      {"image/png", large_png, std::nullopt},  // exactly the bound
      {"image/png", large_png + '\0', Refusal::TooLarge},
      {"image/png", "", Refusal::Empty},
      {"image/png", kPng.substr(0, 7), Refusal::NotOfItsType},
      {"image/png", kJpeg, Refusal::NotOfItsType},
      {"image/jpeg", kJpeg, std::nullopt},
      {"image/jpeg", "\xff\xd8", Refusal::NotOfItsType},
      {"image/jpeg", kPng, Refusal::NotOfItsType},
      {"image/gif", kGif87, std::nullopt},
      {"image/gif", kGif89, std::nullopt},
      {"image/gif", "GIF90a", Refusal::NotOfItsType},
      {"image/webp", kWebp, std::nullopt},
      {"image/webp", "RIFF\x10\x00\x00\x00WAVEfmt "s, Refusal::NotOfItsType},
      {"image/webp", "RIFF\x10\x00\x00\x00WEB"s, Refusal::NotOfItsType},
  };
  // A head cut short counts as the wrong type, not as empty: the last webp case has 11 bytes, one
  // fewer than the 12 that reach the end of the WEBP mark.
  for (const auto& c : cases) {
    EXPECT_EQ(check_picture(type(c.mime), c.bytes), c.refusal)
        << c.mime << " of " << c.bytes.size() << " bytes";
  }
}

TEST(CheckFileSize, RefusesFilesBeyondTheBound) {
  EXPECT_EQ(check_file_size(0), std::nullopt);
  EXPECT_EQ(check_file_size(kMaxFileBytes), std::nullopt);
  EXPECT_EQ(check_file_size(kMaxFileBytes + 1), Refusal::TooLarge);
  // Two to the 40th has 32 zero low bits, so a size narrowed to 32 bits would become 0 and pass.
  EXPECT_EQ(check_file_size(std::uint64_t{1} << 40), Refusal::TooLarge);
}

TEST(HandPayload, CarriesTheIdTheFilesInBase64AndTheText) {
  const std::vector<PageFile> files{
      {"image.png", "image/png", std::string("\x89PNG\0\xff", 6)},
      {"not\xff"
       "utf8.txt",
       "", "abc"},
  };
  const auto payload = nlohmann::json::parse(hand_payload(7, files, "yazı"));
  EXPECT_EQ(payload["id"], 7);
  EXPECT_EQ(payload["text"], "yazı");
  ASSERT_EQ(payload["files"].size(), 2u);
  EXPECT_EQ(payload["files"][0]["name"], "image.png");
  EXPECT_EQ(payload["files"][0]["type"], "image/png");
  // Six bytes make two groups of three, hence eight characters and no padding. The zero byte
  // inside survives, and the last character shows the standard alphabet, not the URL one.
  EXPECT_EQ(payload["files"][0]["data"], "iVBORwD/");
  // A name that is no UTF-8 does not spoil the rest.
  EXPECT_EQ(payload["files"][1]["name"], "not\xef\xbf\xbdutf8.txt");
  EXPECT_EQ(payload["files"][1]["type"], "");
  EXPECT_EQ(payload["files"][1]["data"], "YWJj");
  // Without files or text both keys are still there, as an empty list and an empty string, so a
  // reader need not test for null.
  const auto none = nlohmann::json::parse(hand_payload(1, {}));
  EXPECT_EQ(none["files"], nlohmann::json::array());
  EXPECT_EQ(none["text"], "");
}

TEST(DraggedTypes, AreAJsonListOfTheTypes) {
  const std::vector<std::string> types{"text/plain", "", "image/png"};
  EXPECT_EQ(nlohmann::json::parse(dragged_types(types)),
            nlohmann::json::array({"text/plain", "", "image/png"}));
  // Compared as raw text: no types must give an empty list, not null.
  EXPECT_EQ(dragged_types({}), "[]");
}

TEST(PageScript, NamesItsHandlerAndKeepsNoPlaceholder) {
  const std::string_view script = page_script();
  EXPECT_NE(script.find(std::string("messageHandlers.") + kMessageHandler), std::string::npos);
  // This bars every @ in the script, so one in a comment or string of the script would fail here
  // too.
  EXPECT_EQ(script.find('@'), std::string::npos);
}

}  // namespace
}  // namespace orvan::platform::page_files
