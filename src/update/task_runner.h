// The update work's task runner: each task on a thread of its own, asked to stop and waited
// for when the runner ends (at the end of the program).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvan::update {

class TaskRunner {
 public:
  TaskRunner() = default;
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void post(std::function<void(std::stop_token)> task);

  // Sleeps for `duration`, or less when the task is asked to stop; false then.
  static bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration);

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Task> tasks_;
};

}  // namespace orvan::update
