/*
 * Turns the JSON text of a release manifest into a ReleaseManifest and picks the entry for one
 * platform. read_manifest parses the text, then takes the version, the optional texts and either
 * the `platforms` map or one top-level entry, stopping at the first error. The two forms exclude
 * each other: a manifest with `platforms` leaves `single` empty. platform_keys lists the keys to
 * look for, from specific to general, and find_platform tries them in that order. check_rfc3339
 * only validates, so the date stays the text as written.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace orvan::update {
namespace {

using nlohmann::json;

// A missing key and an explicit null both give an empty optional, while an empty string is kept as
// a present value. Any other type is an error, so the caller can tell "not given" from "wrong".
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) {
    return error(std::string("invalid type for `") + key + "`: expected a string or null");
  }
  return std::optional<std::string>(it->get<std::string>());
}

// `where` only names the field in messages. The result is the parser's own href, not the
// manifest's text, so the stored address is the one the parser understood.
Result<std::string> absolute_address(const json& value, const std::string& where) {
  if (!value.is_string()) return error("invalid type for `" + where + "`: expected a string");
  const auto parsed = url::parse(value.get<std::string>());
  if (!parsed) {
    return error("invalid value for `" + where + "`: not an absolute address: \"" +
                 value.get<std::string>() + "\"");
  }
  return parsed->href();
}

// The key serves only for messages. read_manifest calls this for each platform in the map, so one
// malformed entry rejects the whole manifest, even when it belongs to another platform.
Result<PlatformEntry> read_entry(const json& entry, const std::string& key) {
  if (!entry.is_object()) {
    return error("invalid type for platform \"" + key + "\": expected an object");
  }
  const auto url = entry.find("url");
  if (url == entry.end()) return error("missing field `url` for platform \"" + key + "\"");
  const auto signature = entry.find("signature");
  if (signature == entry.end()) {
    return error("missing field `signature` for platform \"" + key + "\"");
  }
  auto address = absolute_address(*url, "url");
  if (!address) return Error{address.error()};
  if (!signature->is_string()) return error("invalid type for `signature`: expected a string");
  return PlatformEntry{std::move(address.value()), signature->get<std::string>()};
}

// A range that runs past the end gives false instead of reading beyond the text.
bool digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Has no checks of its own: the caller must already know that `n` digits stand at `at`. "2026"
// builds up as 2, 20, 202, 2026; the callers pass at most four digits, so the int cannot overflow.
int number(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// `month` must be 1 to 12, since it indexes the table. Century years are leap only when divisible
// by 400: February has 29 days in 2024 and 2000, but 28 in 1900.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Result<> check_rfc3339(std::string_view s) {
  // Fixed positions: YYYY-MM-DDTHH:MM:SS, then an optional fraction and the offset.
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // Walks the shape rather than the text, so after the loop the first 19 characters exist and
  // every "d" position holds a digit. The number calls below rely on that.
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (i >= s.size()) return error("premature end of input");
    const char want = kShape[i];
    const char c = s[i];
    const bool ok = want == 'd'   ? (c >= '0' && c <= '9')
                    : want == 'T' ? (c == 'T' || c == 't' || c == ' ')
                                  : c == want;
    if (!ok) return error("input contains invalid characters");
  }
  const int year = number(s, 0, 4), month = number(s, 5, 2), day = number(s, 8, 2);
  const int hour = number(s, 11, 2), minute = number(s, 14, 2), second = number(s, 17, 2);
  // The month is tested before days_in_month indexes with it, and || stops at the first true part.
  // Second 60 is let through for leap seconds: 23:59:60 passes, 23:59:61 does not.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return error("input is out of range");
  }
  size_t i = kShape.size();
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // A point needs at least one digit after it: "05.Z" is an invalid character, "05." a premature
    // end.
    if (i == start) {
      return i == s.size() ? error("premature end of input")
                           : error("input contains invalid characters");
    }
  }
  if (i == s.size()) return error("premature end of input");
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    // An offset takes six characters, such as "+03:00", so the length is settled before s[i + 3]
    // is read.
    if (i + 6 > s.size()) return error("premature end of input");
    if (!digits(s, i + 1, 2) || s[i + 3] != ':' || !digits(s, i + 4, 2)) {
      return error("input contains invalid characters");
    }
    if (number(s, i + 1, 2) > 23 || number(s, i + 4, 2) > 59) return error("input is out of range");
    i += 6;
  } else {
    return error("input contains invalid characters");
  }
  if (i != s.size()) return error("trailing input");
  return {};
}

Result<ReleaseManifest> read_manifest(std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {  // parse_error, and out_of_range for huge numbers
    return error(e.what());
  }
  if (!doc.is_object()) return error("invalid type: expected a JSON object");

  ReleaseManifest m;
  // `name` is read only when `version` is absent; a `version` that is null or of another type is
  // an error, not a reason to fall back.
  auto version = doc.find("version");
  if (version == doc.end()) version = doc.find("name");
  if (version == doc.end()) return error("missing field `version`");
  if (!version->is_string()) return error("invalid type for `version`: expected a string");
  auto parsed = parse_version(version->get<std::string>());
  if (!parsed) return error("invalid value for `version`: " + parsed.error());
  m.version = std::move(parsed.value());
  m.version_text = version->get<std::string>();
  // parse_version has accepted the text, so it holds a character other than "v" and the search
  // finds it: "v1.4.0" becomes "1.4.0".
  m.version_text.erase(0, m.version_text.find_first_not_of('v'));

  auto notes = optional_text(doc, "notes");
  if (!notes) return Error{notes.error()};
  m.notes = std::move(notes.value());

  auto pub_date = optional_text(doc, "pub_date");
  if (!pub_date) return Error{pub_date.error()};
  if (pub_date.value()) {
    if (auto checked = check_rfc3339(*pub_date.value()); !checked) {
      return error("invalid value for `pub_date`: " + checked.error());
    }
  }
  m.pub_date = std::move(pub_date.value());

  const auto platforms = doc.find("platforms");
  // The presence of the key decides the form, not its content. null is a type error, and an empty
  // object gives an empty map, in which find_platform finds nothing even if a top-level `url`
  // exists.
  if (platforms != doc.end()) {
    if (!platforms->is_object()) return error("invalid type for `platforms`: expected an object");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_entry(value, key);
      if (!entry) return Error{entry.error()};
      entries.emplace(key, std::move(entry.value()));
    }
    m.platforms = std::move(entries);
    return m;
  }

  const auto url = doc.find("url");
  // null counts as not set here, unlike inside a platform entry, where it is a type error.
  if (url == doc.end() || url->is_null()) {
    return error("the `url` field was not set on the updater response");
  }
  const auto signature = doc.find("signature");
  if (signature == doc.end() || signature->is_null()) {
    return error("the `signature` field was not set on the updater response");
  }
  auto address = absolute_address(*url, "url");
  if (!address) return Error{address.error()};
  if (!signature->is_string()) return error("invalid type for `signature`: expected a string");
  m.single = PlatformEntry{std::move(address.value()), signature->get<std::string>()};
  return m;
}

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::string_view kind) {
  const std::string two = std::string(os) + "-" + std::string(arch);
  // "linux", "x86_64" and "deb" give "linux-x86_64-deb", then "linux-x86_64"; with an empty kind
  // only the latter remains.
  if (kind.empty() || kind == "unknown") return {two};
  return {two + "-" + std::string(kind), two};
}

Result<PlatformEntry> find_platform(const ReleaseManifest& manifest,
                                    const std::vector<std::string>& keys) {
  if (!manifest.platforms) {
    if (manifest.single) return *manifest.single;
    return error("the `url` field was not set on the updater response");
  }
  // The order of `keys` decides, not that of the map, so an entry for the exact kind wins over the
  // general one.
  for (const auto& key : keys) {
    const auto it = manifest.platforms->find(key);
    if (it != manifest.platforms->end()) return it->second;
  }
  std::string listed;
  for (const auto& key : keys) {
    if (!listed.empty()) listed += ", ";
    listed += "\"" + key + "\"";
  }
  return error("None of the fallback platforms [" + listed +
               "] were found in the response `platforms` object");
}

}  // namespace orvan::update
