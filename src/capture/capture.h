// Screenshot to chat: the capture step (the user picks an area of the screen, the desktop hands
// back its picture) and the flow that puts the picture into the main window's chat, run on a
// worker thread so that neither a page's call nor a key press waits for the user. One capture
// at a time: the user can pick only one area anyway, and a page must not be able to start a
// thread and a tool per call.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

#include "base/worker_threads.h"
#include "capture/outcome.h"
#include "core/log.h"
#include "host/feature.h"
#include "platform/platform.h"

namespace orvan::capture {

class ScreenshotToChat : public host::Feature {
 public:
  ScreenshotToChat(platform::Platform& platform, const Log& log) : platform_(platform), log_(log) {}
  // The capture still running is asked to stop and its thread joined (the workers go first).
  ~ScreenshotToChat() = default;

  // The capture step, on the calling thread (a worker: it waits for the user).
  Outcome capture(std::stop_token stop = {});
  // The whole flow on the calling thread: capture, log line, then the main window's script,
  // shown and focused. The window part is queued for the UI thread, never waited for.
  void run_flow(std::stop_token stop = {});

  // The flow on a worker thread; with a capture already running, only its log line.
  void start_flow();
  // The capture step on a worker thread, answered through `reply`: the data URL, or the text
  // as the failure ("iptal", the busy text, an error).
  void start_capture(std::shared_ptr<platform::InvokeReply> reply);

 private:
  using Finish = std::function<void(const Outcome&, bool stopping)>;
  // Runs the capture step on a worker and hands its outcome to `finish` there, with whether the
  // shell is closing; with another capture running, hands the busy outcome to it at once on the
  // calling thread. False, and nothing runs, once the shell is closing.
  bool start(Finish finish);
  void finish_flow(const Outcome& outcome, bool stopping);

  platform::Platform& platform_;
  const Log& log_;
  std::atomic<bool> capturing_ = false;
  WorkerThreads workers_;  // last: its threads end before the members they use
};

}  // namespace orvan::capture
