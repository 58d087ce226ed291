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

std::vector<url::OriginPattern> compile(std::span<const std::string> texts) {
  std::vector<url::OriginPattern> compiled;
  for (const auto& text : texts) {
    if (auto pattern = url::OriginPattern::parse(text)) compiled.push_back(std::move(*pattern));
  }
  return compiled;
}

std::vector<std::string> service_pattern_texts() {
  const std::string service_host = host_of(config::kServiceOrigin);
  const std::string api_host = host_of(config::kApiOrigin);
  return {
      "https://" + service_host,
      "https://" + service_host + "/*",
      "https://" + api_host,
      "https://*." + service_host,
  };
}

// The loopback service (local fallback and development server) has the same rights on every
// path, not only on its root page, as long as its listener is the user's own.
std::vector<std::string> loopback_pattern_texts() {
  return {
      "http://127.0.0.1:48160/*",
      "http://localhost:48160/*",
      "http://127.0.0.1:8787/*",
      "http://localhost:8787/*",
  };
}

const std::vector<url::OriginPattern>& service_patterns() {
  static const std::vector<url::OriginPattern> built = compile(service_pattern_texts());
  return built;
}

const std::vector<url::OriginPattern>& loopback_patterns() {
  static const std::vector<url::OriginPattern> built = compile(loopback_pattern_texts());
  return built;
}

bool matches_any(const std::vector<url::OriginPattern>& patterns, const url::Url& url) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const url::OriginPattern& p) { return p.matches(url); });
}

bool in_remote_set(std::string_view command) {
  return std::find(kRemoteCommands.begin(), kRemoteCommands.end(), command) !=
         kRemoteCommands.end();
}

bool is_known_window(std::string_view label) {
  return label == config::kMainLabel || label == config::kQuickLabel ||
         label == config::kSettingsLabel;
}

}  // namespace

std::span<const std::string_view> remote_commands() {
  return kRemoteCommands;
}

std::vector<std::string> remote_origin_patterns() {
  std::vector<std::string> texts = service_pattern_texts();
  for (auto& text : loopback_pattern_texts()) texts.push_back(std::move(text));
  return texts;
}

bool is_local_page(std::string_view page_url) {
  auto url = url::parse(page_url);
  return url && url->protocol() == std::string(config::kLocalScheme) + ":" && url->host() == "app";
}

bool is_remote_page(std::string_view page_url) {
  auto url = url::parse(page_url);
  return url && (matches_any(service_patterns(), *url) || matches_any(loopback_patterns(), *url));
}

bool Access::operator()(std::string_view command, std::string_view window_label,
                        std::string_view page_url) const {
  if (!is_known_window(window_label)) return false;
  if (is_local_page(page_url)) return true;
  return in_remote_set(command) && service_page(window_label, page_url);
}

bool Access::service_page(std::string_view window_label, std::string_view page_url) const {
  if (window_label != config::kMainLabel) return false;
  auto url = url::parse(page_url);
  if (!url) return false;
  if (matches_any(service_patterns(), *url)) return true;
  // The loopback patterns name their port, so there is one here.
  return matches_any(loopback_patterns(), *url) && url->port_number() &&
         own_listener(url->hostname(), *url->port_number());
}

bool Access::own_listener(const std::string& host, std::uint16_t port) const {
  const auto owners = listener_owners(machine_.listen_tables(), host, port);
  const auto foreign = std::find_if(owners.begin(), owners.end(), [&](std::uint32_t uid) {
    return uid != machine_.uid && uid != 0;
  });
  if (!owners.empty() && foreign == owners.end()) return true;

  const std::string origin = host + ":" + std::to_string(port);
  const std::int64_t owner = owners.empty() ? -1 : static_cast<std::int64_t>(*foreign);
  {
    std::lock_guard lock(logged_mutex_);
    if (!logged_.emplace(origin, owner).second) return false;
  }
  if (log_) {
    log_(owners.empty() ? "yerel sunucunun sahibi bulunamadı: " + origin
                        : "yerel sunucu başka bir kullanıcıya ait: " + origin + " (uid " +
                              std::to_string(owner) + ")");
  }
  return false;
}

}  // namespace orvan::access
