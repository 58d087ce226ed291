// What links do: each is logged and turned into one action of the shell. The actions are the
// other features' operations, handed in, so that this folder knows none of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/log.h"

namespace orvan::deep_links {

struct Targets {
  std::function<void(const std::string& path)> navigate_main;
  std::function<void()> open_settings;
  // Shows the palette, or hides it when it is visible.
  std::function<void()> toggle_palette;
  // Shows the palette with `question` in its box for the user to ask.
  std::function<void(const std::string& question)> put_in_palette;
  // Puts `text` into the main window's chat box for the user to send and brings the main
  // window forward with the keyboard in that box.
  std::function<void(const std::string& text)> hand_to_chat;
  // Shows the main window, or hides it when it is in front.
  std::function<void()> toggle_main;
  // Lets the user pick an area of the screen for the chat, as the screenshot shortcut does.
  std::function<void()> screenshot_to_chat;
};

// Handles `links` (texts of the scheme) in order; one failing does not stop the next. Whether
// one of them took care of the windows itself (the palette, the settings, the main window's
// toggle, a screenshot), so that the main window must not come forward over it.
// Any web page or message can make the user open a link: a link fills the palette or the
// chat box but never asks or sends on its own (as a mailto: link never sends a mail), so
// nothing goes to the service without the user's own key press.
bool handle_links(const std::vector<std::string>& links, const Targets& targets, const Log& log);

}  // namespace orvan::deep_links
