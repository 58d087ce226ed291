// What links do: each is logged and turned into one action of the shell. The actions are the
// other features' operations, handed in, so that this folder knows none of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace orvan::deep_links {

struct Targets {
  std::function<void(const std::string& path)> navigate_main;
  std::function<void()> open_settings;
  // Shows the palette, or hides it when it is visible.
  std::function<void()> toggle_palette;
  // Asks `question` in the palette: at once when it exists, else once its page has loaded.
  std::function<void(const std::string& question)> ask_in_palette;
  // Puts `text` into the main window's chat box (and sends it) and shows the main window.
  std::function<void(const std::string& text, bool send)> hand_to_chat;
};

// Handles `links` (texts of the scheme) in order; one failing does not stop the next. Whether
// one of them led to a window other than the main window (the palette, the settings).
bool handle_links(const std::vector<std::string>& links, const Targets& targets, const Log& log);

// The links the program was started with, handled once `delay` has passed (so that the windows
// and their pages exist by then) on a thread of their own. Destroying it before then drops them.
class DelayedLinks {
 public:
  DelayedLinks(std::vector<std::string> links, std::chrono::milliseconds delay,
               std::function<void(const std::vector<std::string>&)> handle);
  ~DelayedLinks();
  DelayedLinks(const DelayedLinks&) = delete;
  DelayedLinks& operator=(const DelayedLinks&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace orvan::deep_links
