#include "capture/capture.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/config.h"
#include "host/page_script.h"

namespace orvan::capture {

ScreenshotToChat::~ScreenshotToChat() {
  std::list<Worker> running;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    running = std::move(workers_);
  }
  // Each jthread asks its work to stop and joins as it goes; the capture watches its token.
  running.clear();
}

Outcome ScreenshotToChat::capture(std::stop_token stop) {
  const auto local = platform_.local_data_dir();
  if (!local) return Outcome::message("veri dizini bulunamadı");
  const std::filesystem::path folder = *local / config::kIdentifier;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return outcome_of(platform_.capture_screen_area(folder, kMaxImageBytes, std::move(stop)));
}

void ScreenshotToChat::run_flow(std::stop_token stop) {
  const Outcome outcome = capture(stop);
  log_(log_line(outcome));
  // The shell is closing: its windows are going too.
  if (stop.stop_requested()) return;
  auto script = page_script(outcome);
  if (!script) return;
  // One task on the UI thread, so that the worker never waits for the loop (which may already
  // have ended when the shell closes).
  platform_.run_on_ui([&windows = static_cast<platform::WebWindows&>(platform_),
                       script = std::move(*script)]() mutable {
    if (!windows.window_exists(config::kMainLabel)) return;
    windows.eval_script(config::kMainLabel, std::move(script));
    // Shown and focused but left minimised when it is: the toast waits there.
    windows.show(config::kMainLabel);
    windows.focus(config::kMainLabel);
  });
}

void ScreenshotToChat::start_flow() {
  start([this](std::stop_token stop) { run_flow(std::move(stop)); });
}

void ScreenshotToChat::start_capture(std::shared_ptr<platform::InvokeReply> reply) {
  const bool started = start([this, reply](std::stop_token stop) {
    const Outcome outcome = capture(std::move(stop));
    if (outcome.is_image()) {
      reply->resolve(host::js_string_literal(outcome.text));
    } else {
      reply->reject(outcome.text);
    }
  });
  if (!started) reply->reject(std::string(kCancelled));
}

bool ScreenshotToChat::start(std::function<void(std::stop_token)> work) {
  std::lock_guard lock(mutex_);
  if (closing_) return false;
  // Threads whose work has ended are joined here rather than piling up.
  workers_.remove_if([](const Worker& w) { return w.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({done, std::jthread([work = std::move(work), done](std::stop_token stop) {
                        work(std::move(stop));
                        done->store(true);
                      })});
  return true;
}

void install(host::Registries& registries, ScreenshotToChat& screenshots) {
  using nlohmann::ordered_json;
  registries.commands.add_async(
      "capture_screen",
      [&screenshots](const host::Args&, std::shared_ptr<platform::InvokeReply> reply) {
        screenshots.start_capture(std::move(reply));
      });
  registries.commands.add("screenshot_to_chat", [&screenshots](const host::Args&) {
    screenshots.start_flow();
    return ordered_json(nullptr);
  });
  registries.menu.add("screenshot", [&screenshots] { screenshots.start_flow(); });
}

}  // namespace orvan::capture
