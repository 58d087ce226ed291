/*
 * Runs the main window: creates it, brings it forward, sends it to addresses and marks pages that
 * are not the service's. MainWindow keeps no handle; its operations reach the backend through one
 * fixed label. Two members remember what the window was last given, the server address behind its
 * page script and the foreign host on display, so that a repeated event changes nothing. create()
 * comes first, since it stores the script that server_changed() wraps again.
 */
#include "main_window/main_window.h"

#include <algorithm>

#include "core/config.h"
#include "host/page_script.h"
#include "url/url.h"

namespace orvan::main_window {
namespace {

constexpr std::string_view kMain = config::kMainLabel;

}  // namespace

WindowSize first_size(std::span<const platform::Monitor> monitors) {
  const platform::Monitor* primary = platform::primary_monitor(monitors);
  if (!primary) return kDefaultSize;
  const platform::Monitor& on = *primary;
  // Keeps a scale of 0 from dividing by zero below.
  const int scale = std::max(1, on.scale);
  // Nine tenths of the area: the frame, a panel the work area does not tell of, a margin.
  const auto fit = [](int wanted, int area, int scale, int minimum) {
    // The work area is divided by the scale to get logical pixels: 2560 × 1440 at scale 2 is 1280
    // × 720, and nine tenths of that open the window at 1152 × 648. The wider type keeps the
    // multiplication from overflowing.
    const long long room = static_cast<long long>(std::max(area, 0)) / scale * 9 / 10;
    // The minimum is applied last, so it wins even on a monitor too small for it.
    return static_cast<int>(std::max<long long>(minimum, std::min<long long>(wanted, room)));
  };
  return {fit(kDefaultSize.width, on.work_area.width, scale, kMinimumSize.width),
          fit(kDefaultSize.height, on.work_area.height, scale, kMinimumSize.height)};
}

Result<> MainWindow::create(std::string page_script, std::span<const platform::Monitor> monitors) {
  platform::WindowOptions options;
  options.label = std::string(kMain);
  options.url = std::string(config::kLocalOrigin) + "/index.html";
  options.title = "Orvan";
  // Kept as it came, without the origin test, because server_changed() has to wrap it afresh for
  // another address.
  page_script_ = std::move(page_script);
  bridged_server_ = settings_.read([](const Settings& s) { return s.server_url; });
  options.page_script = page_script_for(page_script_, bridged_server_);
  // The start page's probe of the service is the window's first request to the network.
  if (auto address = url::parse(settings_.read([](const Settings& s) { return s.server_url; }))) {
    options.first_host = address->hostname();
  }
  const WindowSize size = first_size(monitors);
  options.width = size.width;
  options.height = size.height;
  options.min_width = kMinimumSize.width;
  options.min_height = kMinimumSize.height;
  options.centered = true;
  // Zoom, find, print and the history keys of a browser (browsing/).
  options.browser_keys = true;
  // Sign-in popups and the service's own small windows.
  options.popups = true;
  // The address is read at each request, so a new server counts from the next navigation. `login`
  // refers to a member, so this object must outlive the window's use of the policy.
  options.navigation_policy = [&settings = settings_,
                               &login = login_](const platform::NavigationRequest& request) {
    return navigation_verdict(request,
                              settings.read([](const Settings& s) { return s.server_url; }), login);
  };
  return windows_.create_window(options);
}

void MainWindow::show() {
  windows_.bring_forward(kMain, platform::Minimised::Restore);
}

void MainWindow::toggle() {
  auto visible = windows_.is_visible(kMain);
  auto focused = windows_.is_focused(kMain);
  // A query that gives no value counts as "not in front", so the window is shown rather than
  // hidden.
  if (visible.value_or(false) && focused.value_or(false)) {
    windows_.hide(kMain);
    return;
  }
  show();
}

void MainWindow::navigate(std::string_view path) {
  const std::string server_url = settings_.read([](const Settings& s) { return s.server_url; });
  const std::string target = navigation_target(server_url, path);
  if (!windows_.window_exists(kMain)) return;
  // The path may come from a page through navigate_main, so the target goes in as a quoted literal
  // and cannot end the string and run as script.
  windows_.eval_script(kMain, "window.location.assign(" + host::js_string_literal(target) + ")");
  windows_.bring_forward(kMain, platform::Minimised::Keep);
}

void MainWindow::reload() {
  windows_.eval_script(kMain, "window.location.reload()");
}

void MainWindow::server_changed(std::string_view server_url) {
  // Another setting may be what changed; the script depends on the address alone.
  if (server_url == bridged_server_) return;
  bridged_server_ = std::string(server_url);
  windows_.set_page_script(kMain, page_script_for(page_script_, server_url));
}

void MainWindow::page_committed(std::string_view address, const Log& log) {
  const std::string server_url = settings_.read([](const Settings& s) { return s.server_url; });
  if (!is_foreign_page(address, server_url) && !(withheld_ && withheld_(address))) {
    // No origin is on display, so there is nothing to take down.
    if (foreign_host_.empty()) return;
    foreign_host_.clear();
    windows_.show_origin_bar(kMain, std::nullopt);
    windows_.set_title(kMain, "Orvan");
    return;
  }
  const auto url = url::parse(address);
  const std::string host = url ? url->host() : std::string(address);
  if (host == foreign_host_) return;
  foreign_host_ = host;
  log("hizmet dışı sayfa gösteriliyor: " + host);
  windows_.show_origin_bar(kMain, origin_bar_of(address));
  windows_.set_title(kMain, "Orvan — " + host);
}

std::string navigation_target(std::string_view server_url, std::string_view path) {
  // All leading slashes go, so "//other.example/x" becomes a path on the server and does not name
  // another host.
  std::string_view rest = path;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return std::string(server_url);

  auto url = url::parse(server_url);
  // With an address that does not parse, the two texts are joined with exactly one slash between
  // them.
  if (!url) {
    std::string_view base = server_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base) + "/" + std::string(rest);
  }
  const auto hash = rest.find('#');
  url->set_pathname("/" + std::string(rest.substr(0, hash)));
  // The hash setter drops one leading "#" and treats an empty value as "no fragment"; the
  // leading "#" given here keeps an empty fragment and a fragment that starts with "#".
  if (hash != std::string_view::npos) url->set_hash("#" + std::string(rest.substr(hash + 1)));
  return url->href();
}

}  // namespace orvan::main_window
