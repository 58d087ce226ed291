// The UI thread's event loop.
#pragma once

#include <chrono>
#include <functional>

namespace orvan::platform {

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Queues `task` for the UI thread. Window, tray and notification operations may be called
  // from any thread; the backend carries them out on the UI thread.
  virtual void run_on_ui(std::function<void()> task) = 0;
  // Queues `task` for the UI thread once `delay` has passed; from any thread. A task still
  // waiting when the loop ends is dropped unrun.
  virtual void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // From worker threads only: never from the UI thread itself.
  virtual void run_on_ui_and_wait(std::function<void()> task) = 0;
  // Ends the loop; the process exits with this code.
  virtual void exit(int code) = 0;
  // Runs the loop until exit() or until the last window is gone; the exit code.
  virtual int run_loop() = 0;
};

}  // namespace orvan::platform
