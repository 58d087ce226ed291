// Message boxes for the flows that run on worker threads (the update check asks before it
// installs and reports what it found).
#pragma once

#include <string>
#include <vector>

namespace orvan::platform {

enum class DialogKind { information, warning };

struct MessageDialog {
  std::string title;
  std::string text;
  DialogKind kind = DialogKind::information;
  // Empty: one button with the desktop's own label. Otherwise the first is the accepting one.
  std::vector<std::string> buttons;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // From a worker thread, never the UI thread: shows a message box attached to no window and
  // waits for the answer. True when the first button was chosen; false when another one was,
  // the box was closed, or the program is ending.
  virtual bool ask(const MessageDialog& dialog) = 0;
};

}  // namespace orvan::platform
