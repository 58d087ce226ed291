// The desktop's clipboard.
#pragma once

#include <string>

#include "base/result.h"

namespace orvan::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts `text` (UTF-8) on the clipboard that Ctrl+V pastes from.
  virtual Result<> write_clipboard_text(std::string text) = 0;
};

}  // namespace orvan::platform
