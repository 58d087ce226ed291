#include "main_window/navigation.h"

#include <algorithm>

#include "core/access.h"
#include "core/config.h"
#include "host/page_script.h"
#include "url/origin_pattern.h"
#include "url/url.h"

namespace orvan::main_window {
namespace {

bool is_web(const std::optional<url::Url>& address) {
  return address && (address->protocol() == "http:" || address->protocol() == "https:");
}

// An origin pattern's scheme and host ("https://*.orvan.example:8443/*" gives
// "https://*.orvan.example:8443"): the test is of origins, the path does not count.
std::string origin_part(std::string_view pattern) {
  const std::size_t scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos) return std::string(pattern);
  const std::size_t path = pattern.find('/', scheme_end + 3);
  return std::string(pattern.substr(0, path));
}

// A JavaScript regular expression literal matching `origin`, in which "*" is any run of
// characters.
std::string origin_regex(std::string_view origin) {
  std::string regex = "/^";
  for (char c : origin) {
    if (c == '*') {
      regex += ".*";
    } else if (std::string_view("\\^$.|?+()[]{}/").find(c) != std::string_view::npos) {
      regex += '\\';
      regex += c;
    } else {
      regex += c;
    }
  }
  return regex + "$/";
}

}  // namespace

std::string page_script_for(std::string_view page_script, std::string_view server_url) {
  std::vector<std::string> exact{std::string(config::kLocalOrigin)};
  std::vector<std::string> wildcard;
  for (const auto& pattern : access::remote_origin_patterns()) {
    std::string origin = origin_part(pattern);
    (origin.find('*') == std::string::npos ? exact : wildcard).push_back(std::move(origin));
  }
  for (std::string_view own : {server_url, kLocalServerUrl}) {
    const auto address = url::parse(own);
    if (is_web(address)) exact.push_back(address->origin());
  }
  // location.origin is "null" for the shell's own scheme; its scheme and host are not.
  std::string test = "(function (o) { return [";
  for (std::size_t i = 0; i < exact.size(); ++i) {
    if (i) test += ", ";
    test += host::js_string_literal(exact[i]);
  }
  test += "].indexOf(o) >= 0";
  for (const auto& origin : wildcard) test += " || " + origin_regex(origin) + ".test(o)";
  test += "; })(location.protocol + \"//\" + location.host)";
  // A window the page opened runs with the same scripts (the engine's way): not there either.
  // Elsewhere the name is taken before the page's own scripts run, so that no page can pose as
  // the bridge and be handed what the host sends it (a question, a text, a screenshot).
  return "if (!window.opener && " + test + ") {\n" + std::string(page_script) +
         "\n} else {\n  Object.defineProperty(window, \"__orvanDesktop\", { value: undefined "
         "});\n}\n";
}

bool is_service_address(std::string_view address, std::string_view server_url) {
  const auto to = url::parse(address);
  if (!is_web(to)) return false;
  // The grant's patterns name origins; some cover only an origin's root page.
  if (access::is_remote_page(address) || access::is_remote_page(to->origin() + "/")) return true;
  for (std::string_view own : {server_url, kLocalServerUrl}) {
    const auto service = url::parse(own);
    if (service && service->origin() == to->origin()) return true;
  }
  return false;
}

struct LoginOrigins::Patterns {
  std::vector<url::OriginPattern> list;
};

LoginOrigins LoginOrigins::parse(std::string_view text, std::vector<std::string>* rejected) {
  auto patterns = std::make_shared<Patterns>();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \t\n,;", at), text.size());
    const std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    auto pattern = url::OriginPattern::parse(entry);
    const auto parsed = url::parse(entry);
    // A sign-in page is a web page: another scheme's origin would put anything in the window.
    if (pattern && parsed && is_web(parsed)) {
      patterns->list.push_back(std::move(*pattern));
    } else if (rejected) {
      rejected->emplace_back(entry);
    }
  }
  LoginOrigins origins;
  origins.patterns_ = std::move(patterns);
  return origins;
}

bool LoginOrigins::contains(std::string_view address) const {
  const auto to = url::parse(address);
  if (!patterns_ || !is_web(to)) return false;
  const std::string root = to->origin() + "/";
  const auto& list = patterns_->list;
  return std::any_of(list.begin(), list.end(), [&](const url::OriginPattern& p) {
    return p.matches(*to) || p.matches(root);
  });
}

platform::NavigationVerdict navigation_verdict(const platform::NavigationRequest& request,
                                               std::string_view server_url,
                                               const LoginOrigins& login) {
  using platform::NavigationVerdict;
  if (access::is_local_page(request.from)) return NavigationVerdict::Allow;
  const auto to = url::parse(request.to);
  // The engine asks about frames too and cannot say which frame navigates; about:blank and
  // about:srcdoc are how frames begin, and they load nothing.
  if (request.to == "about:blank" || request.to == "about:srcdoc") return NavigationVerdict::Allow;
  if (!is_web(to)) return NavigationVerdict::Refuse;
  if (is_service_address(request.to, server_url) || login.contains(request.to)) {
    return NavigationVerdict::Allow;
  }
  const auto from = url::parse(request.from);
  if (!is_web(from)) return NavigationVerdict::OpenOutside;
  const bool from_service = is_service_address(request.from, server_url);
  if (request.redirect) return NavigationVerdict::Allow;
  if (from_service || request.new_window) return NavigationVerdict::OpenOutside;
  // From a sign-in page: its forms, scripts and redirects lead on; a link the user clicks to
  // another site is the user's way out.
  const bool link_out = request.kind == platform::NavigationKind::LinkClicked &&
                        request.user_gesture && to->origin() != from->origin();
  return link_out ? NavigationVerdict::OpenOutside : NavigationVerdict::Allow;
}

bool is_foreign_page(std::string_view address, std::string_view server_url) {
  return is_web(url::parse(address)) && !is_service_address(address, server_url);
}

platform::OriginBar origin_bar_of(std::string_view address) {
  const auto url = url::parse(address);
  if (!url) return {};
  if (url->protocol() == "https:") return {"Orvan dışı sayfa: " + url->host(), true};
  return {"Orvan dışı sayfa, bağlantı şifresiz: " + url->host(), false};
}

}  // namespace orvan::main_window
