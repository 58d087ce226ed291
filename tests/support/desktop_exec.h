// How a desktop reads the first argument back out of a desktop entry's Exec value: the
// string escapes first, then the quoting, then "%%". Stricter than most desktops: anything
// the rules leave undefined is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvan::test_support {

inline std::optional<std::string> read_exec_argument(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  std::string argument;
  if (!text.empty() && text.front() == '"') {
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\') {
        if (++i == text.size()) return std::nullopt;
        if (std::string_view("\"`$\\").find(text[i]) == std::string_view::npos) return std::nullopt;
      }
      argument += text[i];
    }
    if (i + 1 != text.size()) return std::nullopt;  // unterminated, or more after the quote
  } else {
    if (text.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos) return std::nullopt;
    argument = text;
  }
  std::string out;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    out += argument[i];
    if (argument[i] == '%') {
      if (i + 1 == argument.size() || argument[i + 1] != '%') return std::nullopt;
      ++i;
    }
  }
  return out;
}

}  // namespace orvan::test_support
