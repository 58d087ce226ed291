// Links of the application's scheme ("orvan://quick?q=…"): which arguments are links, and what
// a link asks for. Nothing here acts; the caller does, and logs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvan::deep_links {

struct Action {
  enum class Kind {
    navigate,    // the main window shows `path` of the service
    quick,       // palette: toggle (no question), ask in the palette, or hand to the chat box
    settings,    // the settings window
    toggle,      // the main window shown or hidden, as the toggle shortcut does
    screenshot,  // an area of the screen for the chat, as the screenshot shortcut does
  };
  Kind kind = Kind::navigate;
  std::string path;      // navigate: "/" at least
  std::string question;  // quick: the value of q; empty means toggle the palette
  // What the link asks for; the shell only fills the box and leaves asking or sending to the
  // user (see handle_links).
  bool ask = false;   // quick: the palette rather than the chat box ("ask" is exactly "1")
  bool send = false;  // quick: send from the chat box ("send" is exactly "1")

  bool operator==(const Action&) const = default;
};

struct Link {
  std::string href;  // the serialised link, as logged
  Action action;
};

// Whether `text` is a link of `scheme`: its name followed by ":", in any case.
bool is_link(std::string_view text, std::string_view scheme);

// The arguments that are links of `scheme` (its name followed by ":", in any case), in order.
std::vector<std::string> link_arguments(const std::vector<std::string>& args,
                                        std::string_view scheme);

// Reads one link of `scheme`; the error text when it does not parse as an address of it.
Result<Link> read_link(std::string_view text, std::string_view scheme);

}  // namespace orvan::deep_links
