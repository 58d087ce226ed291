#include "core/access.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/config.h"
#include "url/origin_pattern.h"
#include "url/url.h"

namespace orvan::access {
namespace {

constexpr std::array<std::string_view, 26> kRemoteCommands = {
    "app_version",
    "capture_screen",
    "get_settings",
    "log_event",
    "open_quick",
    "open_settings",
    "quick_reply",
    "screenshot_to_chat",
    "set_badge",
    "show_main",
    // Native notifications, as the host bridge object's `notification` member calls them.
    "notification.permission_state",
    "notification.check_permissions",
    "notification.is_permission_granted",
    "notification.request_permission",
    "notification.notify",
    "notification.show",
    "notification.batch",
    "notification.create_channel",
    "notification.delete_channel",
    "notification.list_channels",
    "notification.get_pending",
    "notification.get_active",
    "notification.cancel",
    "notification.remove_active",
    "notification.register_action_types",
    "notification.register_listener",
};

// Host of an origin text such as "https://orvan.example/", without the scheme and
// any path.
std::string host_of(std::string_view origin) {
  auto url = url::parse(origin);
  return url ? url->host() : std::string(origin);
}

const std::vector<url::OriginPattern>& patterns() {
  static const std::vector<url::OriginPattern> built = [] {
    const std::string service_host = host_of(config::kServiceOrigin);
    const std::string api_host = host_of(config::kApiOrigin);
    const std::string texts[] = {
        "https://" + service_host,
        "https://" + service_host + "/*",
        "https://" + api_host,
        "https://*." + service_host,
        // The loopback service (local fallback and development server) has the same
        // rights on every path, not only on its root page.
        "http://127.0.0.1:48160/*",
        "http://localhost:48160/*",
        "http://127.0.0.1:8787/*",
        "http://localhost:8787/*",
    };
    std::vector<url::OriginPattern> compiled;
    for (const auto& text : texts) {
      if (auto pattern = url::OriginPattern::parse(text)) compiled.push_back(std::move(*pattern));
    }
    return compiled;
  }();
  return built;
}

bool is_known_window(std::string_view label) {
  return label == config::kMainLabel || label == config::kQuickLabel ||
         label == config::kSettingsLabel;
}

}  // namespace

std::span<const std::string_view> remote_commands() {
  return kRemoteCommands;
}

bool is_local_page(std::string_view page_url) {
  auto url = url::parse(page_url);
  return url && url->protocol() == std::string(config::kLocalScheme) + ":" && url->host() == "app";
}

bool is_remote_page(std::string_view page_url) {
  auto url = url::parse(page_url);
  if (!url) return false;
  const auto& compiled = patterns();
  return std::any_of(compiled.begin(), compiled.end(),
                     [&](const url::OriginPattern& p) { return p.matches(*url); });
}

bool allowed(std::string_view command, std::string_view window_label, std::string_view page_url) {
  if (!is_known_window(window_label)) return false;
  if (is_local_page(page_url)) return true;
  if (window_label == config::kMainLabel && is_remote_page(page_url)) {
    return std::find(kRemoteCommands.begin(), kRemoteCommands.end(), command) !=
           kRemoteCommands.end();
  }
  return false;
}

}  // namespace orvan::access
