#pragma once

// URLs as the URL Standard (WHATWG) defines them: parsing, serialisation and the
// component getters/setters of the URL interface.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::url {

class UrlParser;

class Url {
 public:
  std::string href() const;
  // ASCII serialisation of the origin; "null" when the origin is opaque.
  std::string origin() const;
  std::string protocol() const;  // scheme plus ":", e.g. "https:"
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;      // hostname plus ":port" when there is a port
  std::string hostname() const;  // "" when there is no host
  std::string port() const;      // "" when the port is the scheme's default or absent
  std::string pathname() const;
  std::string search() const;  // "?query", or "" when the query is absent or empty
  std::string hash() const;    // "#fragment", or "" when the fragment is absent or empty

  // The raw components, without the getters' decoration.
  const std::string& scheme() const { return scheme_; }
  const std::optional<std::string>& host_value() const { return host_; }
  std::optional<uint16_t> port_number() const { return port_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool has_opaque_path() const { return has_opaque_path_; }
  bool is_special() const;
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  // Setters of the URL interface. Invalid values leave the URL unchanged, as there.
  bool set_href(std::string_view value);  // false when `value` does not parse
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  friend class UrlParser;

  bool cannot_have_credentials_or_port() const;
  std::string serialize_path() const;
  std::string serialize(bool exclude_fragment) const;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host; "" is the empty host
  std::optional<uint16_t> port_;
  bool has_opaque_path_ = false;
  std::string opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses UTF-8 `input` against an optional base URL; nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& tuples);

// The default port of a special scheme, if it has one.
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace orvan::url
