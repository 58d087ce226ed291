// Message boxes for the flows that run on worker threads (the update check asks before it
// installs and reports what it found).
#pragma once

#include <functional>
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

// A question with two answers and a check box, belonging to one window.
struct ChoiceDialog {
  std::string parent;  // label of the window it belongs to (kept above it, closed with it)
  std::string title;
  std::string text;
  std::string accept;   // the accepting button
  std::string decline;  // the declining one, also what Enter and Escape choose
  std::string check;    // the check box's label; empty: none
};

struct Choice {
  bool accepted = false;
  bool checked = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // From a worker thread, never the UI thread: shows a message box attached to no window and
  // waits for the answer. True when the first button was chosen; false when another one was,
  // the box was closed, or the program is ending.
  virtual bool ask(const MessageDialog& dialog) = 0;
  // From any thread, without waiting: shows the dialog and calls `done` once on the UI thread
  // with the answer. Closing it, its window going away, or no such window declines.
  virtual void choose(const ChoiceDialog& dialog, std::function<void(Choice)> done) = 0;
};

}  // namespace orvan::platform
