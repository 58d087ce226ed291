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
#include "base/stored_file.h"
#include "permissions/kinds.h"

namespace orvan::permissions {

// origin ("https://orvan.example") → kind → allowed.
using Remembered = std::map<std::string, std::map<Kind, bool>, std::less<>>;

// The origin the answers are kept under: the page's serialised origin ("null" when it has
// none). Keys of the file are read through it too.
std::string origin_of(std::string_view page_url);

// The file's text read leniently: keys are taken as the origin they name (an entry under
// "http://127.0.0.1:48160/" is that origin's), and of two answers for one origin and kind (two
// spellings, or a key written twice) a deny wins. Keys that name no origin, kinds that are unknown
// or never remembered, and answers other than "allow" and "deny" give no answer (they are carried
// through, see permissions_file_text). None when the text is no JSON object at all.
std::optional<Remembered> parse_remembered(std::string_view text);

// Two-space indented JSON by origin. Written over `current` (the file's text now), what it
// holds that gives no answer is carried through: unknown members of an origin's entry under
// the origin's own key after the answers (a deny kept over another value), other entries after
// them as they were. nullopt when `current` is no JSON object.
std::optional<std::string> permissions_file_text(const Remembered& remembered,
                                                 const std::optional<std::string>& current);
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
  // Remembers the answer for each of `kinds` that may be remembered and writes the file
  // (files::replace_stored: a file that cannot be read is first kept aside, and when it cannot
  // be kept the answer is remembered for the session only).
  files::Replaced remember(const std::string& origin, std::span<const Kind> kinds, bool allowed);
  // Forgets every answer and removes the file; one that cannot be read is kept aside first (and
  // stays where it is, with an error, when it cannot be kept).
  Result<> clear();

 private:
  void load();

  std::optional<std::filesystem::path> file_;
  bool loaded_ = false;
  Remembered remembered_;
};

}  // namespace orvan::permissions
