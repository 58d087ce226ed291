// Update endpoint addresses: the placeholders replaced before the request.
#pragma once

#include <string>
#include <string_view>

namespace orvan::update {

struct EndpointValues {
  std::string current_version;
  std::string target;       // "linux"
  std::string arch;         // "x86_64"
  std::string bundle_type;  // the artifact kind, "unknown" when none was recorded
};

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", and the same
// names with the braces percent-encoded ("%7B%7Btarget%7D%7D", either letter case).
std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values);

}  // namespace orvan::update
