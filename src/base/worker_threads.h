// The one owner of the shell's worker threads: each piece of work on a thread of its own, every
// thread asked to stop and joined when the owner stops or goes. Threads whose work has ended are
// joined at the next start, outside the lock, so they never pile up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvan {

class WorkerThreads {
 public:
  using Work = std::function<void(std::stop_token)>;

  WorkerThreads() = default;
  ~WorkerThreads() { stop_and_join(); }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `work` on a new thread; false, and nothing runs, once the owner has stopped.
  bool start(Work work);
  // Asks every thread to stop and waits for all of them; later starts are refused. Never call it
  // from one of the owner's own threads.
  void stop_and_join();
  // Threads started and not yet joined (some may have ended).
  std::size_t size();

  // Sleeps for `duration`, or less when `stop` is requested; false then.
  static bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration);

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex mutex_;
  bool stopped_ = false;
  std::list<Worker> workers_;
};

}  // namespace orvan
