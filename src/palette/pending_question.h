// A question that waits for the palette's page to load and take it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace orvan::palette {

class PendingQuestion {
 public:
  void set(std::string question) {
    std::lock_guard lock(mutex_);
    question_ = std::move(question);
  }
  // Reads and clears in one step.
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(question_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> question_;
};

}  // namespace orvan::palette
