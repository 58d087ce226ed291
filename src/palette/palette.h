// The quick-ask palette: a small floating window that puts one question at a time to the
// service through the main window's page, and gets the answer back as an event. Created on
// first use and from then on only hidden, so its page keeps its state between showings.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "core/log.h"
#include "host/feature.h"
#include "main_window/main_window.h"
#include "palette/pending_question.h"
#include "platform/windows.h"

namespace orvan::palette {

// How the palette window is made: undecorated and see-through, above other windows, on every
// workspace, left out of task bars and pagers, 720 × 420 until its page fits the height; an
// overlay where the desktop offers one. On X11 each showing is centred on the monitor under the
// pointer, the first one at the height the page asks for.
platform::WindowOptions window_options();

class Palette : public host::Feature {
 public:
  Palette(platform::WebWindows& windows, const Log& log, PendingQuestion& pending,
          main_window::MainWindow& main)
      : windows_(windows), log_(log), pending_(pending), main_(main) {}

  // Shows and focuses the palette, hides it when it is visible, creates it when it is missing.
  // Only a failed creation is an error.
  Result<> toggle();
  // Hides the palette if it exists.
  void close();
  // Relays question `id` into the main window's page; `done` hears, on the UI thread, whether
  // the relay ran. The answer comes back through reply().
  void ask(std::string_view text, std::uint64_t id, std::function<void(Result<>)> done);
  // Logs the answer and passes it on to the palette's page as it is.
  void reply(const nlohmann::json& payload);
  // Hides the palette and hands `text` to the main window's chat box (sent with `send`), then
  // brings the main window forward.
  void hand_over(std::string_view text, bool send);
  // Hides the palette and opens chat session `session` in the main window.
  void open_session(std::string_view session);
  // Text from outside the palette (a link) for the user to ask: shown and focused in the box,
  // never asked. A palette that exists gets it as "quick-prefill"; otherwise it waits for the
  // page that toggle() creates.
  void put_in_box(std::string_view text);

 private:
  platform::WebWindows& windows_;
  const Log& log_;
  PendingQuestion& pending_;
  main_window::MainWindow& main_;
};

}  // namespace orvan::palette
