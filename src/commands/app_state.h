// Shared state of the running shell. Each member has its own lock; holders copy
// what they need and release before any window operation or input/output, and
// no code path holds both.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "commands/settings.h"

namespace orvan {

class AppState {
 public:
  explicit AppState(Settings settings) : settings_(std::move(settings)) {}

  Settings settings() const {
    std::lock_guard lock(settings_mutex_);
    return settings_;
  }
  template <typename F>
  auto read_settings(F&& field_of) const {
    std::lock_guard lock(settings_mutex_);
    return field_of(settings_);
  }
  void replace_settings(Settings settings) {
    std::lock_guard lock(settings_mutex_);
    settings_ = std::move(settings);
  }

  void set_pending_question(std::string question) {
    std::lock_guard lock(pending_mutex_);
    pending_question_ = std::move(question);
  }
  // Reads and clears in one step.
  std::optional<std::string> take_pending_question() {
    std::lock_guard lock(pending_mutex_);
    return std::exchange(pending_question_, std::nullopt);
  }

 private:
  mutable std::mutex settings_mutex_;
  Settings settings_;
  std::mutex pending_mutex_;
  std::optional<std::string> pending_question_;
};

}  // namespace orvan
