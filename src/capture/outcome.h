// What a capture ends with, and what the shell makes of it: the log line and the script for
// the main window's page bridge. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen_capture.h"

namespace orvan::capture {

// The message of a capture the user cancelled; any other message is an error shown to the
// user. (The capture step here always yields the picture itself, never a clip left on the
// clipboard, so no message asks the user to paste.)
inline constexpr std::string_view kCancelled = "iptal";

// Pictures beyond this many bytes are refused: as a data URL they would hold up the page.
inline constexpr std::size_t kMaxImageBytes = 25 * 1024 * 1024;

// An image (a data URL) or a message text.
struct Outcome {
  enum class Kind { Image, Message };
  Kind kind = Kind::Message;
  std::string text;

  static Outcome image(std::string data_url) { return {Kind::Image, std::move(data_url)}; }
  static Outcome message(std::string text) { return {Kind::Message, std::move(text)}; }
  bool is_image() const { return kind == Kind::Image; }
};

// RFC 4648 Base64 with padding.
std::string base64(std::string_view bytes);
// Whether `bytes` begin with the eight-byte PNG signature.
bool has_png_signature(std::string_view bytes);
// "data:image/png;base64,…" of a PNG file's bytes.
std::string png_data_url(std::string_view png);

// The shell's reading of what the desktop's capture step answered.
Outcome outcome_of(const platform::ScreenCaptureResult& result);

// "ekran görüntüsü: " and the message, or the data URL's length in bytes and " bayt".
std::string log_line(const Outcome& outcome);

// The script for the main window: attach the image, or show the message as a toast; none for
// a cancelled capture.
std::optional<std::string> page_script(const Outcome& outcome);

}  // namespace orvan::capture
