// The languages whose dictionaries check what the user types: the user's own, from the locale,
// then Turkish and English, which the service's users write in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::context_menu {

// An environment variable's value; none when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The entries of LANGUAGE, then the locale in force (LC_ALL, else LC_MESSAGES, else LANG), as
// dictionary names ("tr_TR.UTF-8@x" gives "tr_TR"), then "tr_TR" and "en_US"; each once, C and
// POSIX left out.
std::vector<std::string> spelling_languages(const Environment& environment);

// The log line: "yazım denetimi: tr_TR, en_US", or "yazım denetimi: sözlük yok".
std::string spelling_line(const std::vector<std::string>& in_force);

}  // namespace orvan::context_menu
