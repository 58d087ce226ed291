// When a page's own print() may open the print dialog. A page that reopens the dialog as soon
// as it closes would keep the user in it: after any print dialog closes, a page's asks are
// ignored for a quiet time, which doubles with each page-asked dialog the user dismisses in a
// row. The user's own print (Ctrl+P) is never held back.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/page_asks.h"

namespace orvan::browsing {

class PrintGate {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kQuiet{10};
  static constexpr std::chrono::seconds kLongestQuiet{300};

  explicit PrintGate(Clock now) : now_(std::move(now)) {}

  // Whether the page's ask opens the dialog now; an ask that does counts as an open dialog
  // until closed().
  bool page_asks(std::string_view label);
  // The user's own print dialog opens.
  void user_asks(std::string_view label);
  void closed(std::string_view label, bool by_page, platform::PrintEnd end);

 private:
  struct Window {
    int open = 0;
    std::chrono::steady_clock::time_point quiet_until{};
    int dismissed_in_a_row = 0;  // page-asked dialogs
  };

  Window& window(std::string_view label);

  Clock now_;
  std::map<std::string, Window, std::less<>> windows_;
};

}  // namespace orvan::browsing
