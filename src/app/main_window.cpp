/*
 * Creates the main window and steers it through the platform layer, addressing it by its label, so
 * no window object is kept here. Showing and hiding are direct platform calls, while navigating
 * and reloading run a script in the page. A navigation reads the server address from the settings,
 * joins it with the path and passes the result to the page as a quoted literal.
 */
#include "app/main_window.h"

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/config.h"
#include "app/embedded_assets.h"
#include "url/url.h"

namespace orvan {
namespace {

constexpr std::string_view kMain = config::kMainLabel;

}  // namespace

std::optional<std::string> create_main_window(App& app) {
  platform::WindowOptions options;
  options.label = std::string(kMain);
  options.url = std::string(config::kLocalOrigin) + "/index.html";
  options.title = "Orvan";
  options.page_script = std::string(embedded::bridge_script());
  options.width = 1200;
  options.height = 820;
  options.min_width = 900;
  options.min_height = 600;
  options.centered = true;
  return app.platform().create_window(options);
}

void show_main(App& app) {
  auto& p = app.platform();
  p.show(kMain);
  p.unminimize(kMain);
  p.focus(kMain);
}

void toggle_main(App& app) {
  auto& p = app.platform();
  auto visible = p.is_visible(kMain);
  auto focused = p.is_focused(kMain);
  // An unknown state counts as false. A window that is visible but not focused is therefore
  // brought forward, and only one that is both is hidden.
  if (visible.value_or(false) && focused.value_or(false)) {
    p.hide(kMain);
    return;
  }
  show_main(app);
}

std::string navigation_target(std::string_view server_url, std::string_view path) {
  std::string_view rest = path;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // A path that is empty or only slashes means the server address itself, unchanged.
  if (rest.empty()) return std::string(server_url);

  auto url = url::parse(server_url);
  if (!url) {
    // An address that does not parse is joined as plain text with exactly one slash between:
    // "host//" and "/a" give "host/a".
    std::string_view base = server_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base) + "/" + std::string(rest);
  }
  auto hash = rest.find('#');
  // The path replaces the one in the server address, and the fragment is set apart from it:
  // "/runs/7#log" gives the pathname "/runs/7" and the hash "log".
  url->set_pathname("/" + std::string(rest.substr(0, hash)));
  if (hash != std::string_view::npos) url->set_hash(rest.substr(hash + 1));
  return url->href();
}

void navigate_main(App& app, std::string_view path) {
  // The lambda returns a copy, so the address stays usable after the settings have been read.
  std::string server_url =
      app.state().read_settings([](const Settings& s) { return s.server_url; });
  std::string target = navigation_target(server_url, path);
  auto& p = app.platform();
  if (!p.window_exists(kMain)) return;
  // The literal brings its own quotes and escapes, so a quote or backslash in the address cannot
  // end the string early.
  p.eval_script(kMain, "window.location.assign(" + js_string_literal(target) + ")");
  p.show(kMain);
  p.focus(kMain);
}

void reload_main(App& app) {
  app.platform().eval_script(kMain, "window.location.reload()");
}

void eval_in_main(App& app, std::string script) {
  app.platform().eval_script(kMain, std::move(script));
}

std::string js_string_literal(std::string_view text) {
  // Invalid UTF-8 becomes U+FFFD rather than failing the whole script.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvan
