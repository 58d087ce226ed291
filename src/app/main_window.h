// The main window and the operations other parts of the shell use on it. Each
// looks the window up by label and does nothing when it is gone; none reports
// an error to its caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class App;

std::optional<std::string> create_main_window(App& app);
void show_main(App& app);
void toggle_main(App& app);
void navigate_main(App& app, std::string_view path);
void reload_main(App& app);
void eval_in_main(App& app, std::string script);

// Where navigate_main(path) goes for a given server address.
std::string navigation_target(std::string_view server_url, std::string_view path);

// A text as a JavaScript string literal: JSON escaping, other characters as they are.
std::string js_string_literal(std::string_view text);

}  // namespace orvan
