#include "url/origin_pattern.h"

#include "url/host.h"
#include "url/idna.h"
#include "url/percent_encoding.h"
#include "url/unicode.h"

namespace orvan::url {

namespace {

bool is_valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_ascii_alpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    const auto u = static_cast<unsigned char>(c);
    if (!is_ascii_alphanumeric(u) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Brings a host pattern into the form the parser gives hostnames: lower-case ASCII, with
// internationalised labels in their "xn--" form. "*" survives domain-to-ASCII.
std::optional<std::string> normalize_host_pattern(std::string_view host) {
  if (host.empty()) return std::nullopt;
  // Without a wildcard the full host parser applies, so "127.1" means "127.0.0.1".
  if (host.find('*') == std::string_view::npos) return parse_host(host, /*is_opaque=*/false);
  if (host.front() == '[') return std::nullopt;
  return domain_to_ascii(host);
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with backtracking to the last "*": linear in practice, never
  // exponential.
  size_t p = 0;
  size_t t = 0;
  std::optional<size_t> star;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<OriginPattern> OriginPattern::parse(std::string_view text) {
  const size_t separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  OriginPattern pattern;
  const std::string_view scheme = text.substr(0, separator);
  if (!is_valid_scheme(scheme)) return std::nullopt;
  pattern.scheme_ = ascii_lowercase(scheme);

  std::string_view rest = text.substr(separator + 3);
  const size_t path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  if (path_start != std::string_view::npos) {
    const std::string_view path = rest.substr(path_start);
    if (path.find_first_of("?#\\") != std::string_view::npos) return std::nullopt;
    pattern.path_ = percent_encode(path, EncodeSet::kPath);
  }

  // A port follows the last ":" unless that ":" is inside an IPv6 literal.
  const size_t colon = authority.rfind(':');
  const size_t bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    const unsigned long value = std::stoul(std::string(digits));
    if (value > 65535) return std::nullopt;
    const auto port = static_cast<uint16_t>(value);
    // Naming the default port is the same as leaving it out, as URLs never carry it.
    if (default_port(pattern.scheme_) != port) pattern.port_ = port;
    authority = authority.substr(0, colon);
  }
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> host = normalize_host_pattern(authority);
  if (!host) return std::nullopt;
  pattern.host_ = std::move(*host);
  return pattern;
}

bool OriginPattern::matches(const Url& url) const {
  if (url.scheme() != scheme_) return false;
  if (!url.host_value() || !glob_match(host_, *url.host_value())) return false;
  if (url.port_number() != port_) return false;
  if (!path_) return url.pathname() == "/";
  return glob_match(*path_, url.pathname());
}

bool OriginPattern::matches(std::string_view href) const {
  const std::optional<Url> url = url::parse(href);
  return url && matches(*url);
}

}  // namespace orvan::url
