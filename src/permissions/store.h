// The remembered answers: origin × kind → allow or deny, in permissions.json in the config
// folder. Read when first needed, written atomically at each new remembered answer.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "permissions/kinds.h"

namespace orvan::permissions {

// origin ("https://orvan.example") → kind → allowed.
using Remembered = std::map<std::string, std::map<Kind, bool>, std::less<>>;

// The file's text read leniently: entries under a key that is not an origin in its
// serialised form, kinds that are unknown or never remembered, and answers other than "allow"
// and "deny" are left out. None when the text is no JSON object at all.
std::optional<Remembered> parse_remembered(std::string_view text);
std::string remembered_to_text(const Remembered& remembered);

// The file's place for the config folder `roaming_dir` (none: no file, answers are kept for
// the session only).
std::optional<std::filesystem::path> permissions_path(
    const std::optional<std::filesystem::path>& roaming_dir);

class Store {
 public:
  explicit Store(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

  // None when nothing is remembered for it.
  std::optional<bool> lookup(std::string_view origin, Kind kind);
  // Remembers the answer for each of `kinds` that may be remembered and writes the file. A file
  // that could not be read is first kept beside it as permissions.json.bad.
  Result<> remember(const std::string& origin, std::span<const Kind> kinds, bool allowed);
  // Forgets every answer and removes the file.
  Result<> clear();

 private:
  void load();

  std::optional<std::filesystem::path> file_;
  bool loaded_ = false;
  bool unreadable_ = false;  // the file is there but was no permissions file
  Remembered remembered_;
};

}  // namespace orvan::permissions
