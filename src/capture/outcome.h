// What a capture ends with, and what the shell makes of it: the log line and the script for
// the main window's page bridge. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen_capture.h"

namespace orvan::capture {

// The text of a capture the user cancelled (its log line, and the failure a page's call gets).
// (The capture step here always yields the picture itself, never a clip left on the clipboard,
// so no message asks the user to paste.)
inline constexpr std::string_view kCancelled = "iptal";
// The answer while another capture waits for the user: one selection at a time.
inline constexpr std::string_view kBusy = "Zaten bir ekran görüntüsü alınıyor.";

// Pictures beyond this many bytes are refused: as a data URL they would hold up the page.
inline constexpr std::size_t kMaxImageBytes = 25 * 1024 * 1024;

// An image (its data URL), a cancel, a capture refused because another one runs, or an error
// (its text, shown to the user).
struct Outcome {
  enum class Kind { Image, Cancelled, Busy, Error };
  Kind kind = Kind::Error;
  std::string text;

  static Outcome image(std::string data_url) { return {Kind::Image, std::move(data_url)}; }
  static Outcome cancelled() { return {Kind::Cancelled, std::string(kCancelled)}; }
  static Outcome busy() { return {Kind::Busy, std::string(kBusy)}; }
  static Outcome error(std::string text) { return {Kind::Error, std::move(text)}; }
  bool is_image() const { return kind == Kind::Image; }
};

// Whether `bytes` begin with the eight-byte PNG signature.
bool has_png_signature(std::string_view bytes);
// "data:image/png;base64,…" of a PNG file's bytes.
std::string png_data_url(std::string_view png);

// The shell's reading of what the desktop's capture step answered.
Outcome outcome_of(const platform::ScreenCaptureResult& result);

// "ekran görüntüsü: " and the message, or the data URL's length in bytes and " bayt".
std::string log_line(const Outcome& outcome);

// The script for the main window: attach the image, or show the error as a toast; none for a
// cancelled capture, nor for one refused while the user is still picking an area for another.
std::optional<std::string> page_script(const Outcome& outcome);

}  // namespace orvan::capture
