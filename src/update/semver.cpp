/*
 * Reads semantic versions from text, writes them back and orders them. parse_version cuts the text
 * from the right, first the build metadata, then the pre-release, and reads the three numbers from
 * what is left. It keeps identifiers as text and refuses leading zeros in numeric pre-release
 * identifiers, which compare relies on when it orders such identifiers by length.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace orvan::update {
namespace {

// False for an empty text, which all_of alone would accept.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> read_number(std::string_view part, std::string_view what) {
  if (!is_digits(part))
    return error("invalid " + std::string(what) + " number: \"" + std::string(part) + "\"");
  // "0" is accepted, "01" is not.
  if (part.size() > 1 && part[0] == '0') {
    return error(std::string(what) + " number has a leading zero: \"" + std::string(part) + "\"");
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Only digits reach from_chars, so what can fail here is the range: 18446744073709551615 is the
  // largest value that fits.
  if (ec != std::errc() || end != part.data() + part.size()) {
    return error(std::string(what) + " number is too large: \"" + std::string(part) + "\"");
  }
  return value;
}

Result<std::vector<std::string>> read_identifiers(std::string_view text, bool numeric_rules,
                                                  std::string_view what) {
  std::vector<std::string> out;
  // Each pass takes the text up to the next dot. "a..b" and "a." both leave an empty identifier
  // and are refused.
  while (true) {
    const size_t dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    if (id.empty()) return error("empty identifier in " + std::string(what));
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return error("invalid character in " + std::string(what) + ": \"" + std::string(id) + "\"");
    }
    // Applies to pre-releases only: "rc.01" is refused there, while build metadata may hold "001".
    if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0') {
      return error("numeric identifier has a leading zero in " + std::string(what) + ": \"" +
                   std::string(id) + "\"");
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = is_digits(a);
  const bool nb = is_digits(b);
  if (na && nb) {
    // Without leading zeros, the longer number is the greater one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // With equal lengths, text order is numeric order. Nothing is converted, so identifiers too
    // long for 64 bits compare correctly too: "9" sorts before "10" by length, "19" before "20"
    // here.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts below one with letters or hyphens, so 1.0.0-1 comes before
  // 1.0.0-alpha.
  if (na) return std::strong_ordering::less;
  if (nb) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre_release.size(); ++i) out += (i == 0 ? "-" : ".") + pre_release[i];
  for (size_t i = 0; i < build.size(); ++i) out += (i == 0 ? "+" : ".") + build[i];
  return out;
}

Result<Version> parse_version(std::string_view text) {
  const std::string_view original = text;
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  if (text.empty()) return error("empty version: \"" + std::string(original) + "\"");

  Version v;
  std::string_view core = text;
  // The "+" is looked for before the "-" because build metadata may hold hyphens: 1.0.0+a-b has
  // the build "a-b" and no pre-release.
  const size_t plus = core.find('+');
  if (plus != std::string_view::npos) {
    auto build = read_identifiers(core.substr(plus + 1), false, "build metadata");
    if (!build) return Error{build.error()};
    v.build = std::move(build.value());
    core = core.substr(0, plus);
  }
  // The first hyphen ends the numbers; later ones belong to the pre-release, as in 1.0.0-rc-1.
  const size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    auto pre = read_identifiers(core.substr(dash + 1), true, "pre-release version");
    if (!pre) return Error{pre.error()};
    v.pre_release = std::move(pre.value());
    core = core.substr(0, dash);
  }

  std::uint64_t* const parts[] = {&v.major, &v.minor, &v.patch};
  const char* const names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return error("expected three numbers separated by dots: \"" + std::string(original) + "\"");
    }
    auto n = read_number(core.substr(0, dot), names[i]);
    if (!n) return Error{n.error()};
    *parts[i] = n.value();
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // false orders before true, so the side with identifiers is the lesser, and two releases compare
  // equal. Past this point both sides have at least one identifier.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release is greater than any of its pre-releases.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // When the shared identifiers are equal, the longer list is greater: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace orvan::update
