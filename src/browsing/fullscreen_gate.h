// When a page may enter the full screen. A page that went back into the full screen at the
// next key after the user left it could keep the user there, drawing a desktop or a sign-in
// of its own: for a while after the page's full screen ended, entering again needs a click in
// the page since then, not a key.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace orvan::browsing {

class FullscreenGate {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kClickNeededFor{10};

  explicit FullscreenGate(Clock now) : now_(std::move(now)) {}

  bool may_enter(std::string_view label, bool clicked_since_left) const;
  void left(std::string_view label);

 private:
  Clock now_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> left_at_;
};

}  // namespace orvan::browsing
