// Screenshot to chat: the capture step (the user picks an area of the screen, the desktop hands
// back its picture) and the flow that puts the picture into the main window's chat, each run on
// a thread of its own so that neither a page's call nor a key press waits for the user.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "capture/outcome.h"
#include "core/log.h"
#include "host/registries.h"
#include "platform/platform.h"

namespace orvan::capture {

class ScreenshotToChat {
 public:
  ScreenshotToChat(platform::Platform& platform, const Log& log) : platform_(platform), log_(log) {}
  // Asks the captures still running to stop and waits for their threads.
  ~ScreenshotToChat();
  ScreenshotToChat(const ScreenshotToChat&) = delete;
  ScreenshotToChat& operator=(const ScreenshotToChat&) = delete;

  // The capture step, on the calling thread (a worker: it waits for the user).
  Outcome capture(std::stop_token stop = {});
  // The whole flow on the calling thread: capture, log line, then the main window's script,
  // shown and focused. The window part is queued for the UI thread, never waited for.
  void run_flow(std::stop_token stop = {});

  // The flow on a new thread.
  void start_flow();
  // The capture step on a new thread, answered through `reply`: the data URL, or the message
  // as the failure.
  void start_capture(std::shared_ptr<platform::InvokeReply> reply);

 private:
  // False once the shell is closing: nothing is started then.
  bool start(std::function<void(std::stop_token)> work);

  platform::Platform& platform_;
  const Log& log_;

  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex mutex_;
  bool closing_ = false;
  std::list<Worker> workers_;
};

// The commands capture_screen and screenshot_to_chat, and the tray's "screenshot" item.
void install(host::Registries& registries, ScreenshotToChat& screenshots);

}  // namespace orvan::capture
