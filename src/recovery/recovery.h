// Windows outlive the process behind their page: when it ends, the window's page is loaded
// again a few times, and after too many ends in a short time the shell's error page takes its
// place; its "Yeniden dene" loads the lost page once more. Holds for every window.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/feature.h"

namespace orvan::recovery {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct Limits {
  int reloads = 3;                  // at most this many reloads of a window's page…
  std::chrono::seconds within{60};  // …within this long
};

// What the window loads next.
struct Step {
  enum class Kind { Reload, ShowError, GiveUp };
  Kind kind;
  std::string address;  // empty for GiveUp
};

// The shell's error page standing for the lost page `lost`, and back.
std::string error_page(std::string_view lost);
std::optional<std::string> lost_page_of(std::string_view address);

class RetryPolicy : public host::Feature {
 public:
  RetryPolicy(Limits limits, Clock clock) : limits_(limits), clock_(std::move(clock)) {}

  // The process behind window `label` ended while it showed (or loaded) `address`. Each end
  // within the time span counts: up to the limit the page is loaded again, the next one shows
  // the error page, and when even that ends once more, the window is left alone.
  Step on_terminated(std::string_view label, std::string_view address);
  // The window is gone; one opened later under the label starts afresh.
  void forget(std::string_view label);

 private:
  Limits limits_;
  Clock clock_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>, std::less<>> ends_;
};

}  // namespace orvan::recovery
