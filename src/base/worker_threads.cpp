/*
 * Keeps running threads in a list guarded by one mutex. A flag set by each finished thread lets
 * the next start remove it, and stopping empties the list for good.
 */
#include "base/worker_threads.h"

#include <condition_variable>

namespace orvan {

bool WorkerThreads::start(Work work) {
  // Declared before the lock, so it is destroyed, and its threads joined, after the unlock.
  std::list<Worker> ended;  // joined after the lock is released
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  for (auto it = workers_.begin(); it != workers_.end();) {
    auto next = std::next(it);
    if (it->done->load()) ended.splice(ended.end(), workers_, it);
    it = next;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({done, std::jthread([work = std::move(work), done](std::stop_token stop) {
                        work(std::move(stop));
                        done->store(true);
                      })});
  return true;
}

void WorkerThreads::stop_and_join() {
  std::list<Worker> running;
  {
    std::lock_guard lock(mutex_);
    // Set under the lock that start checks, so no thread can join the list after the swap.
    stopped_ = true;
    running.swap(workers_);
  }
  // All are asked before the first join, so they wind down together.
  for (auto& worker : running) worker.thread.request_stop();
  running.clear();  // each jthread joins as it goes
}

std::size_t WorkerThreads::size() {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

bool WorkerThreads::sleep_for(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate is never true, so only the timeout or a stop request ends the wait.
  woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace orvan
