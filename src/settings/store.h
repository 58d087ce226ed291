// The current settings record behind its lock, and the signal that it changed. Holders copy
// what they need and release the lock before any window operation or input/output.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace orvan::settings {

class Store {
 public:
  using Subscriber = std::function<void(const Settings&)>;

  explicit Store(Settings initial) : settings_(std::move(initial)) {}

  Settings get() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  // Copies out what `field_of` picks, under the lock.
  template <typename F>
  auto read(F&& field_of) const {
    std::lock_guard lock(mutex_);
    return field_of(settings_);
  }
  // Replaces the record, then tells every subscriber, outside the lock.
  void replace(Settings settings);
  // Subscribers are added while the features are installed, before the loop runs; each is
  // called on the thread that replaced the record.
  void subscribe(Subscriber subscriber) { subscribers_.push_back(std::move(subscriber)); }

 private:
  mutable std::mutex mutex_;
  Settings settings_;
  std::vector<Subscriber> subscribers_;
};

}  // namespace orvan::settings
