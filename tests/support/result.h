// Reading a Result in assertions: none on success, else the error text.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "base/stored_file.h"

namespace orvan::test_support {

template <typename T>
std::optional<std::string> error_of(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// The same for replacing a stored file.
inline std::optional<std::string> error_of(const files::Replaced& replaced) {
  return replaced.failure;
}

}  // namespace orvan::test_support
