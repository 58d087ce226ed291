/*
 * Turns the platform's screen capture result into an outcome, and an outcome into a log line and a
 * script for the page. An image travels as a PNG data URL in the outcome's text; for failures the
 * same field holds the message to show.
 */
#include "capture/outcome.h"

#include "base/base64.h"
#include "host/page_script.h"

namespace orvan::capture {
namespace {

// The signature contains no NUL byte, so the view made from the literal covers all eight bytes.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kFailed = "Ekran görüntüsü alınamadı: ";

// "a, b, c veya d": the names as a Turkish list.
std::string either_of(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " veya " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

bool has_png_signature(std::string_view bytes) {
  return bytes.starts_with(kPngSignature);
}

std::string png_data_url(std::string_view png) {
  return "data:image/png;base64," + base64::encode(png);
}

Outcome outcome_of(const platform::ScreenCaptureResult& result) {
  using Kind = platform::ScreenCaptureResult::Kind;
  switch (result.kind) {
    case Kind::Image:
      // Leaves the switch for the shared "too large" message at the end, as Kind::TooLarge does.
      // Size is tested before the signature, so an oversized file that is not a PNG is reported as
      // too large.
      if (result.bytes.size() > kMaxImageBytes) break;
      if (!has_png_signature(result.bytes)) {
        return Outcome::error(std::string(kFailed) + "görüntü dosyası PNG değil.");
      }
      return Outcome::image(png_data_url(result.bytes));
    case Kind::Cancelled:
      return Outcome::cancelled();
    case Kind::TooLarge:
      break;
    case Kind::NoTool:
      return Outcome::error(std::string(kFailed) + "ekran görüntüsü aracı bulunamadı (" +
                            either_of(result.tools) + " kurun).");
    case Kind::Failed:
      return Outcome::error(std::string(kFailed) + result.detail);
  }
  return Outcome::error("Ekran görüntüsü çok büyük: en fazla 25 MB gönderilebilir.");
}

std::string log_line(const Outcome& outcome) {
  // For an image the text is the whole data URL, so its length is logged in place of the content.
  if (outcome.is_image()) {
    return "ekran görüntüsü: " + std::to_string(outcome.text.size()) + " bayt";
  }
  return "ekran görüntüsü: " + outcome.text;
}

// The && guard makes the script do nothing on a page that does not define window.__orvanDesktop.
// Cancelled and busy outcomes give no script, so the flow ends after its log line.
std::optional<std::string> page_script(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::Image:
      return "window.__orvanDesktop && window.__orvanDesktop.attachImage(" +
             host::js_string_literal(outcome.text) + ")";
    case Outcome::Kind::Error:
      return "window.__orvanDesktop && window.__orvanDesktop.toast(" +
             host::js_string_literal(outcome.text) + ")";
    case Outcome::Kind::Cancelled:
    case Outcome::Kind::Busy:
      break;
  }
  return std::nullopt;
}

}  // namespace orvan::capture
