// The host bridge object `window.__KABUK__`, injected into every page of every
// window. Two scripts: one in the page's own world that publishes the object, and
// one in an isolated world that owns the message channel to the host. The page
// cannot reach the channel directly, and the isolated side stamps every call with
// the frame's real origin.
#pragma once

#include <string_view>

namespace orvan::gtk {

inline constexpr const char* kHostWorld = "orvan-host";
inline constexpr const char* kMessageHandler = "kabuk";

std::string_view host_object_script();   // page world
std::string_view host_channel_script();  // isolated world

}  // namespace orvan::gtk
