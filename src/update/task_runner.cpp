/*
 * Runs each posted task on its own jthread, kept in a list under the mutex. Finished threads are
 * cleared at the next post; the destructor asks the others to stop, then joins them.
 */
#include "update/task_runner.h"

namespace orvan::update {

TaskRunner::~TaskRunner() {
  std::list<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  // All are asked before the first join, so the tasks wind down together rather than in turn.
  for (auto& task : tasks) task.thread.request_stop();
  // The jthreads join as the list goes.
}

void TaskRunner::post(std::function<void(std::stop_token)> task) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Declared before the lock, so it is destroyed after the unlock and the joins happen outside the
  // mutex.
  std::list<Task> finished;
  std::lock_guard lock(mutex_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done->load()) {
      auto next = std::next(it);
      finished.splice(finished.end(), tasks_, it);
      it = next;
    } else {
      ++it;
    }
  }
  tasks_.push_back(Task{std::jthread([task = std::move(task), done](std::stop_token stop) {
                          task(stop);
                          done->store(true);
                        }),
                        done});
}

bool TaskRunner::sleep_for(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace orvan::update
