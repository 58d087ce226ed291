/*
 * Fills in the placeholders of an endpoint address, such as {{arch}}, in one pass from left to
 * right. Braces may be plain or percent-encoded, and text that forms no known placeholder is
 * copied unchanged. Inserted values are neither encoded nor scanned again.
 */
#include "update/endpoint.h"

#include <array>
#include <utility>

namespace orvan::update {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The length of the brace pair ("{{" / "}}" or their percent-encoded forms) at `text`, or 0.
size_t braces_at(std::string_view text, char brace) {
  const char plain[] = {brace, brace};
  if (text.substr(0, 2) == std::string_view(plain, 2)) return 2;
  const std::string_view encoded = brace == '{' ? "%7B%7B" : "%7D%7D";
  if (text.size() >= 6 && equals_ignoring_case(text.substr(0, 6), encoded)) return 6;
  return 0;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values) {
  const std::array<std::pair<std::string_view, const std::string*>, 4> names = {{
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  }};
  std::string out;
  size_t i = 0;
  while (i < endpoint.size()) {
    const size_t open = braces_at(endpoint.substr(i), '{');
    bool replaced = false;
    if (open != 0) {
      for (const auto& [name, value] : names) {
        const std::string_view after = endpoint.substr(i + open);
        if (after.substr(0, name.size()) != name) continue;
        const size_t close = braces_at(after.substr(name.size()), '}');
        if (close == 0) continue;
        out += *value;
        // For "{{arch}}" this skips 2 + 4 + 2 = 8 characters; with both brace pairs encoded, 6 + 4
        // + 6 = 16.
        i += open + name.size() + close;
        replaced = true;
        break;
      }
    }
    // Copying a single character lets the next round start one further: "{{{arch}}" yields "{" and
    // then the value.
    if (!replaced) out += endpoint[i++];
  }
  return out;
}

}  // namespace orvan::update
