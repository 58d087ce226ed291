// A table of a stored file's writer run over the file's text as it is now.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace orvan::test_support {

struct WrittenOverCase {
  std::string_view name;
  std::string current;                 // the file's text now
  std::optional<std::string> written;  // none: the writer cannot build on it
};

// `write(current)` gives each case's text, and `reads_back(text, name)` checks what it holds.
template <typename Write, typename ReadsBack>
void expect_written_over(std::span<const WrittenOverCase> cases, Write&& write,
                         ReadsBack&& reads_back) {
  for (const auto& c : cases) {
    const std::optional<std::string> text = write(c.current);
    ASSERT_EQ(text.has_value(), c.written.has_value()) << c.name;
    if (!text) continue;
    EXPECT_EQ(*text, *c.written) << c.name;
    reads_back(*text, c.name);
  }
}

}  // namespace orvan::test_support
