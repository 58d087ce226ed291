/*
 * Decides whether the page in a window may call a command. An unknown window label is refused, the
 * shell's own pages may call everything, and any other page needs a listed command and the grant
 * that service_page checks. Service origins pass by pattern alone, while a loopback origin also
 * depends on who holds its listening sockets. page_committed judges that server and stores the
 * result under the window label, and later calls judge again and compare, so a commit must be
 * reported before the page's calls can pass. One mutex guards these records, another the lines
 * already logged.
 */
#include "core/access.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "url/origin_pattern.h"
#include "url/url.h"

namespace orvan::access {
namespace {

// Names match exactly. A command missing here stays callable from the shell's own pages only. The
// array size must follow the list: a size too large would leave empty names at the end, and an
// empty command would then match.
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

// A text that does not parse as a pattern is dropped, so it grants nothing and raises no error.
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
  // Built once, on the first call; the language makes this initialisation safe when several
  // threads arrive together.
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

// A page address of the loopback grant's origins; the patterns name their port.
struct LoopbackAddress {
  std::string host;
  std::uint16_t port = 0;

  std::string origin() const { return host + ":" + std::to_string(port); }
};

std::optional<LoopbackAddress> loopback_address(const url::Url& url) {
  if (!matches_any(loopback_patterns(), url) || !url.port_number()) return std::nullopt;
  return LoopbackAddress{url.hostname(), *url.port_number()};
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

// Goes by patterns alone: a loopback page counts as remote even when another user serves it.
// Whether it holds the grant is for service_page to say.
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
  const auto loopback = loopback_address(*url);
  if (!loopback) return false;
  const std::string origin = loopback->origin();
  // The window's granted page of this origin; the lock is held by the caller.
  const auto granted_page = [&]() -> Committed* {
    // The pointer leads into the map, so it holds only until the lock is released. That is why the
    // record is looked up again after judging.
    const auto found = committed_.find(window_label);
    if (found == committed_.end() || found->second.origin != origin || !found->second.granted) {
      return nullptr;
    }
    return &found->second;
  };
  {
    std::lock_guard lock(committed_mutex_);
    // Spares a page without a grant the reading of the socket tables.
    if (!granted_page()) return false;
  }
  // The sockets are read without the lock; another page may commit meanwhile, judged on its own.
  const Judged now = judge(loopback->host, loopback->port);
  std::lock_guard lock(committed_mutex_);
  Committed* const page = granted_page();
  if (!page) return false;
  // Both lists are sorted, so comparing them whole also catches an added or a missing listener. If
  // the page was committed with inode 501 and the user's own server restarts with inode 777, the
  // call is refused.
  if (now.server == LoopbackServer::Own && now.listeners == page->listeners) return true;
  // Whoever answers now did not send the page, or shares the port with somebody else: the
  // page keeps no grant, whatever the port does next.
  page->granted = false;
  if (now.server == LoopbackServer::Own) {
    say_once("yerel sunucu sayfa açıldıktan sonra değişti: " + origin +
             " (sayfa yeniden yüklenene dek izin yok)");
  } else {
    // Runs with committed_mutex_ held, so the log callback must not call back into service_page or
    // page_committed.
    refused(origin, now);
  }
  return false;
}

std::vector<std::string> Access::page_committed(std::string_view window_label,
                                                std::string_view page_url) {
  if (window_label != config::kMainLabel) return {};
  std::optional<LoopbackAddress> loopback;
  if (auto url = url::parse(page_url)) loopback = loopback_address(*url);
  std::optional<Committed> now;
  if (loopback) {
    Judged judged = judge(loopback->host, loopback->port);
    // The listeners are moved out here; refused below reads only the other members of `judged`.
    now = Committed{loopback->host, loopback->origin(), judged.server == LoopbackServer::Own,
                    std::move(judged.listeners)};
    if (!now->granted) refused(now->origin, judged);
  }
  std::vector<std::string> forget;
  std::lock_guard lock(committed_mutex_);
  if (auto found = committed_.find(window_label); found != committed_.end()) {
    // The grant may have been missing from the commit on or withdrawn since by service_page.
    if (!found->second.granted) forget.push_back(found->second.host);
    // The old record goes first, because emplace would keep an existing entry. With no loopback
    // page to follow, the window is left without a record.
    committed_.erase(found);
  }
  if (now) {
    // Hosts carry no port: moving from an ungranted localhost:8787 to an ungranted localhost:48160
    // answers "localhost" once.
    if (!now->granted && std::find(forget.begin(), forget.end(), now->host) == forget.end()) {
      forget.push_back(now->host);
    }
    committed_.emplace(std::string(window_label), std::move(*now));
  }
  return forget;
}

// Answers for this moment only; it neither reads nor changes the committed records.
LoopbackServer Access::loopback_server(std::string_view address) const {
  auto url = url::parse(address);
  const auto loopback = url ? loopback_address(*url) : std::nullopt;
  if (!loopback) return LoopbackServer::NotLoopback;
  const Judged judged = judge(loopback->host, loopback->port);
  if (judged.server != LoopbackServer::Own) refused(loopback->origin(), judged);
  return judged.server;
}

Access::Judged Access::judge(const std::string& host, std::uint16_t port) const {
  const LoopbackPort found = loopback_port(machine_.listen_tables(), host, port);
  Judged judged;
  // Without a listener the answer stays Unknown, whatever connections are open.
  if (found.listeners.empty()) return judged;
  for (const auto& listener : found.listeners) {
    // One listener of another user is enough, even beside the user's own.
    if (listener.uid != machine_.uid) {
      judged.server = LoopbackServer::Foreign;
      judged.foreign_uid = listener.uid;
      return judged;
    }
    judged.listeners.push_back(listener.inode);
  }
  // A connection another user's server accepted may still be kept alive by the engine and
  // answer the next request in place of the listener.
  for (std::uint32_t owner : found.connection_owners) {
    // With the user's uid 1000, a connection owned by uid 0 gives Foreign, although each listener
    // passed the loop above.
    if (owner != machine_.uid) {
      judged.server = LoopbackServer::Foreign;
      judged.foreign_uid = owner;
      judged.by_connection = true;
      judged.listeners.clear();
      return judged;
    }
  }
  // service_page compares this list element by element, so the order in which the sockets were
  // found must not matter.
  std::sort(judged.listeners.begin(), judged.listeners.end());
  judged.server = LoopbackServer::Own;
  return judged;
}

void Access::refused(const std::string& origin, const Judged& judged) const {
  // Callers come here only when the server is not Own, so this branch means Unknown.
  if (judged.server != LoopbackServer::Foreign) {
    say_once("yerel sunucunun sahibi bulunamadı: " + origin);
    return;
  }
  say_once(std::string(judged.by_connection ? "yerel sunucuya açık bir bağlantı" : "yerel sunucu") +
           " başka bir kullanıcıya ait: " + origin + " (uid " + std::to_string(judged.foreign_uid) +
           ")");
}

void Access::say_once(const std::string& line) const {
  {
    std::lock_guard lock(logged_mutex_);
    // insert reports false for a line already present. The lock ends with this block, so the
    // callback runs without logged_mutex_.
    if (!logged_.insert(line).second) return;
  }
  if (log_) log_(line);
}

}  // namespace orvan::access
