// A folder removed with its contents at scope end unless released: a failed installation
// leaves nothing behind.
#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace orvan::update {

class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::filesystem::path folder) : folder_(std::move(folder)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  void release() { folder_.clear(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace orvan::update
