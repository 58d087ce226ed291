// Errors of system calls as text.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace orvan {

// "WHAT: the system's text for `err`" (errno by default).
inline std::string os_error_text(std::string_view what, int err = errno) {
  return std::string(what) + ": " + std::generic_category().message(err);
}

inline Error os_error(std::string_view what, int err = errno) {
  return error(os_error_text(what, err));
}

}  // namespace orvan
