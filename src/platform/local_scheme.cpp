/*
 * Parses addresses to decide what the local scheme serves and which navigations may enter it,
 * keeping no state between calls.
 */
#include "platform/local_scheme.h"

#include "url/url.h"

namespace orvan::platform {
namespace {

bool in_scheme(const LocalScheme& scheme, const url::Url& address) {
  // protocol() is compared with its colon, which LocalScheme::scheme lacks: "app" is matched as
  // "app:".
  return address.protocol() == scheme.scheme + ":";
}

}  // namespace

Result<LocalFile> serve_local(const LocalScheme& scheme, std::string_view method,
                              std::string_view uri) {
  const auto address = url::parse(uri);
  if (!address || !in_scheme(scheme, *address) || address->host() != scheme.host) {
    return error("not found");
  }
  if (!method.empty() && method != "GET" && method != "HEAD") return error("method not allowed");
  std::string path = address->pathname();
  if (path.empty() || path == "/") path = "/index.html";
  // Calling an empty std::function throws, so a scheme without a lookup answers "not found"
  // instead.
  auto file = scheme.lookup ? scheme.lookup(path) : std::nullopt;
  if (!file) return error("not found");
  return std::move(*file);
}

bool may_navigate(const LocalScheme& scheme, std::string_view from_uri, std::string_view to_uri) {
  const auto to = url::parse(to_uri);
  // This rule guards only the local scheme: other targets, unparsable ones too, are let through.
  if (!to || !in_scheme(scheme, *to)) return true;
  if (from_uri.empty() || from_uri == "about:blank") return true;
  const auto from = url::parse(from_uri);
  // A current page whose address does not parse counts as an outside page and is refused.
  return from && in_scheme(scheme, *from);
}

bool is_local(const LocalScheme& scheme, std::string_view uri) {
  const auto address = url::parse(uri);
  return address && in_scheme(scheme, *address);
}

bool is_own_load(std::string_view own_uri, std::string_view to_uri) {
  if (own_uri.empty()) return false;
  const auto own = url::parse(own_uri);
  const auto to = url::parse(to_uri);
  return own && to && own->href() == to->href();
}

}  // namespace orvan::platform
