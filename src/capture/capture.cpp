#include "capture/capture.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/config.h"
#include "host/page_script.h"

namespace orvan::capture {

Outcome ScreenshotToChat::capture(std::stop_token stop) {
  const auto local = platform_.local_data_dir();
  if (!local) return Outcome::error("veri dizini bulunamadı");
  const std::filesystem::path folder = *local / config::kIdentifier;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return outcome_of(platform_.capture_screen_area(folder, kMaxImageBytes, std::move(stop)));
}

void ScreenshotToChat::run_flow(std::stop_token stop) {
  const Outcome outcome = capture(stop);
  finish_flow(outcome, stop.stop_requested());
}

void ScreenshotToChat::finish_flow(const Outcome& outcome, bool stopping) {
  log_(log_line(outcome));
  // The shell is closing: its windows are going too.
  if (stopping) return;
  auto script = page_script(outcome);
  if (!script) return;
  // One task on the UI thread, so that the worker never waits for the loop (which may already
  // have ended when the shell closes).
  platform_.run_on_ui([&windows = static_cast<platform::WebWindows&>(platform_),
                       script = std::move(*script)]() mutable {
    if (!windows.window_exists(config::kMainLabel)) return;
    windows.eval_script(config::kMainLabel, std::move(script));
    // Shown and focused but left minimised when it is: the toast waits there.
    windows.bring_forward(config::kMainLabel, platform::Minimised::Keep);
  });
}

void ScreenshotToChat::start_flow() {
  start([this](const Outcome& outcome, bool stopping) { finish_flow(outcome, stopping); });
}

void ScreenshotToChat::start_capture(std::shared_ptr<platform::InvokeReply> reply) {
  const bool started = start([reply](const Outcome& outcome, bool) {
    if (outcome.is_image()) {
      reply->resolve(host::js_string_literal(outcome.text));
    } else {
      reply->reject(outcome.text);
    }
  });
  if (!started) reply->reject(std::string(kCancelled));
}

bool ScreenshotToChat::start(Finish finish) {
  if (capturing_.exchange(true)) {
    finish(Outcome::busy(), false);
    return true;
  }
  const bool started = workers_.start([this, finish](std::stop_token stop) {
    const Outcome outcome = capture(stop);
    capturing_ = false;
    finish(outcome, stop.stop_requested());
  });
  if (!started) capturing_ = false;
  return started;
}

}  // namespace orvan::capture
