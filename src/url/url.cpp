/*
 * Parses, serializes and edits URLs held as separate components. Getters build their strings from
 * those components on each call, so there is no cached text to keep in step. Most setters run
 * UrlParser on this object from a chosen state, while username and password are percent-encoded
 * and stored directly. An absent query or fragment differs from an empty one: href() shows the
 * difference, search() and hash() hide it.
 */
#include "url/url.h"

#include <array>

#include "url/parser.h"
#include "url/percent_encoding.h"

namespace orvan::url {

namespace {

struct SpecialScheme {
  std::string_view name;
  std::optional<uint16_t> port;
};

// Names are matched exactly, in lowercase. file is special but has no port, so default_port
// returns nullopt for it just as for an unknown scheme.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

std::string_view strip_leading(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return value;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& s : kSpecialSchemes) {
    if (s.name == scheme) return true;
  }
  return false;
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  for (const SpecialScheme& s : kSpecialSchemes) {
    if (s.name == scheme) return s.port;
  }
  return std::nullopt;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  Url url;
  if (!UrlParser::run(input, base, url, std::nullopt)) return std::nullopt;
  return url;
}

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

// Guards the username, password and port setters, which do nothing when this is true.
bool Url::cannot_have_credentials_or_port() const {
  return !host_ || host_->empty() || scheme_ == "file";
}

std::string Url::serialize_path() const {
  if (has_opaque_path_) return opaque_path_;
  std::string out;
  for (const std::string& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      // The colon goes with the password: a username alone gives user@.
      if (!password_.empty()) out += ":" + password_;
      out.push_back('@');
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  }
  // Keeps "web+demo:/.//not-a-host/" from reparsing with a host.
  if (!host_ && !has_opaque_path_ && path_.size() > 1 && path_[0].empty()) out += "/.";
  out += serialize_path();
  if (query_) out += "?" + *query_;
  if (!exclude_fragment && fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::href() const {
  return serialize(false);
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The path of a blob URL is parsed as a URL of its own, whose origin is used. Just http and
    // https are accepted, so a nested blob gives null and the recursion goes one level deep.
    const std::optional<Url> inner = parse(serialize_path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    std::string out = scheme_ + "://" + host_.value_or("");
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
  return host_.value_or("");
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : "";
}

std::string Url::pathname() const {
  return serialize_path();
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return "";
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return "";
  return "#" + *fragment_;
}

bool Url::set_href(std::string_view value) {
  // Parsed into a separate object with no base, so a failed parse leaves this URL untouched.
  std::optional<Url> parsed = parse(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

// As in the URL Standard, a setter's failure part-way keeps what was set before it (a
// valid host stays when the port after it is out of range).
void Url::set_protocol(std::string_view value) {
  // The added colon ends the scheme when the value has none.
  UrlParser::run(std::string(value) + ":", nullptr, *this, UrlParser::State::kSchemeStart);
}

void Url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port()) return;
  // Encoding / : and @ keeps them from acting as delimiters once serialized: a@b is stored as
  // a%40b.
  username_ = percent_encode(value, EncodeSet::kUserinfo);
}

void Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port()) return;
  password_ = percent_encode(value, EncodeSet::kUserinfo);
}

void Url::set_host(std::string_view value) {
  if (has_opaque_path_) return;
  UrlParser::run(value, nullptr, *this, UrlParser::State::kHost);
}

void Url::set_hostname(std::string_view value) {
  if (has_opaque_path_) return;
  UrlParser::run(value, nullptr, *this, UrlParser::State::kHostname);
}

void Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port()) return;
  if (value.empty()) {
    port_.reset();
    return;
  }
  UrlParser::run(value, nullptr, *this, UrlParser::State::kPort);
}

void Url::set_pathname(std::string_view value) {
  if (has_opaque_path_) return;
  // Old segments must go first, because the parser's path state appends to the list.
  path_.clear();
  UrlParser::run(value, nullptr, *this, UrlParser::State::kPathStart);
}

void Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    return;
  }
  // Makes the query present before parsing, so a lone ? leaves it empty, not absent: href() keeps
  // the ? while search() returns an empty string.
  query_ = "";
  UrlParser::run(strip_leading(value, '?'), nullptr, *this, UrlParser::State::kQuery);
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment_.reset();
    return;
  }
  // As with the query, a lone # leaves an empty fragment that href() still shows.
  fragment_ = "";
  UrlParser::run(strip_leading(value, '#'), nullptr, *this, UrlParser::State::kFragment);
}

}  // namespace orvan::url
