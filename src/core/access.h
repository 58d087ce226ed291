// Which page may call which host command. The check looks only at what the host
// knows: the calling window's label and the address of that web view's top-level
// document; nothing a page says about itself counts.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvan::access {

// The commands that service pages in the main window may call. The local grant covers
// every command.
std::span<const std::string_view> remote_commands();

bool is_local_page(std::string_view page_url);
bool is_remote_page(std::string_view page_url);

bool allowed(std::string_view command, std::string_view window_label, std::string_view page_url);

}  // namespace orvan::access
