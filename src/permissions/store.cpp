#include "permissions/store.h"

#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/stored_file.h"
#include "core/config.h"
#include "url/url.h"

namespace orvan::permissions {
namespace fs = std::filesystem;
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kAllow = "allow";
constexpr std::string_view kDeny = "deny";

// The origin a key of the file names ("HTTPS://Orvan.example:443/" names
// "https://orvan.example"); none for a key that names no tuple origin.
std::optional<std::string> key_origin(const std::string& key) {
  auto origin = origin_of(key);
  if (origin == "null") return std::nullopt;
  return origin;
}

// The remembered answer a member of an origin's entry holds, when it is one the shell uses.
std::optional<std::pair<Kind, bool>> answer_of(const std::string& name,
                                               const ordered_json& answer) {
  const auto kind = kind_from_file_name(name);
  if (!kind || !rememberable(*kind) || !answer.is_string()) return std::nullopt;
  const auto& word = answer.get_ref<const std::string&>();
  if (word != kAllow && word != kDeny) return std::nullopt;
  return std::pair{*kind, word == kAllow};
}

std::optional<ordered_json> parse_object(std::string_view text) {
  auto json = ordered_json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// Two entries for one origin keep both their members; of two values for one member a deny
// is kept, else the first.
void merge_member(ordered_json& into, const std::string& name, const ordered_json& value) {
  if (!into.contains(name) || value == kDeny) into[name] = value;
}

}  // namespace

std::string origin_of(std::string_view page_url) {
  auto url = url::parse(page_url);
  return url ? url->origin() : "null";
}

std::optional<Remembered> parse_remembered(std::string_view text) {
  // Every member of every origin's entry as it comes, a key written twice included: the
  // parsed object would keep only the last of two, and the first may be the deny.
  struct Member {
    std::string origin_key;
    std::string name;
    ordered_json answer;
  };
  std::vector<Member> members;
  std::string origin_key;
  std::optional<std::string> name;
  const auto root = ordered_json::parse(
      text,
      [&](int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
        using Event = ordered_json::parse_event_t;
        if (event == Event::key && depth == 1) origin_key = parsed.get<std::string>();
        if (event == Event::key && depth == 2) name = parsed.get<std::string>();
        if (depth == 2 && (event == Event::object_start || event == Event::array_start)) {
          name.reset();
        }
        if (event == Event::value && depth == 2 && name) {
          members.push_back({origin_key, *std::exchange(name, std::nullopt), parsed});
        }
        return true;
      },
      false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  Remembered remembered;
  for (const auto& member : members) {
    const auto origin = key_origin(member.origin_key);
    const auto found = origin ? answer_of(member.name, member.answer) : std::nullopt;
    if (!found) continue;
    auto [kept, added] = remembered[*origin].emplace(found->first, found->second);
    // A deny written under any spelling of the origin, or twice, stays a deny.
    if (!added) kept->second = kept->second && found->second;
  }
  return remembered;
}

std::optional<std::string> permissions_file_text(const Remembered& remembered,
                                                 const std::optional<std::string>& current) {
  ordered_json json = ordered_json::object();
  for (const auto& [origin, kinds] : remembered) {
    ordered_json answers = ordered_json::object();
    for (const auto& [kind, allowed] : kinds) {
      answers[std::string(file_name(kind))] = allowed ? kAllow : kDeny;
    }
    json[origin] = std::move(answers);
  }
  if (current) {
    const auto was = parse_object(*current);
    if (!was) return std::nullopt;
    for (const auto& [key, answers] : was->items()) {
      const auto origin = answers.is_object() ? key_origin(key) : std::nullopt;
      if (!origin) {
        if (!json.contains(key)) json[key] = answers;
        continue;
      }
      ordered_json carried = ordered_json::object();
      for (const auto& [name, answer] : answers.items()) {
        if (!answer_of(name, answer)) merge_member(carried, name, answer);
      }
      if (carried.empty()) continue;
      ordered_json& into = json[*origin];
      if (!into.is_object()) into = ordered_json::object();
      for (const auto& [name, answer] : carried.items()) merge_member(into, name, answer);
    }
  }
  return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string remembered_to_text(const Remembered& remembered) {
  return *permissions_file_text(remembered, std::nullopt);
}

std::optional<fs::path> permissions_path(const std::optional<fs::path>& roaming_dir) {
  if (!roaming_dir || roaming_dir->empty()) return std::nullopt;
  return *roaming_dir / config::kIdentifier / "permissions.json";
}

namespace {

Result<std::optional<Remembered>> load_file(const fs::path& file) {
  return files::load_stored(file, [](std::string_view text) -> Result<Remembered> {
    auto remembered = parse_remembered(text);
    if (!remembered) return error("JSON nesnesi değil");
    return std::move(*remembered);
  });
}

}  // namespace

void Store::load() {
  if (loaded_) return;
  loaded_ = true;
  if (!file_) return;
  // A file that cannot be read counts as empty; it is kept aside at the next write.
  auto loaded = load_file(*file_);
  if (loaded && *loaded) remembered_ = std::move(**loaded);
}

std::optional<bool> Store::lookup(std::string_view origin, Kind kind) {
  load();
  const auto found = remembered_.find(origin);
  if (found == remembered_.end()) return std::nullopt;
  const auto answer = found->second.find(kind);
  if (answer == found->second.end()) return std::nullopt;
  return answer->second;
}

files::Replaced Store::remember(const std::string& origin, std::span<const Kind> kinds,
                                bool allowed) {
  load();
  bool changed = false;
  for (Kind kind : kinds) {
    if (!rememberable(kind)) continue;
    remembered_[origin][kind] = allowed;
    changed = true;
  }
  if (!changed || !file_) return {};
  std::error_code ignored;  // a folder that cannot be made fails the write, with its reason
  std::filesystem::create_directories(file_->parent_path(), ignored);
  return files::replace_stored(
      *file_, [this](const auto& current) { return permissions_file_text(remembered_, current); });
}

Result<> Store::clear() {
  loaded_ = true;
  remembered_.clear();
  if (!file_) return {};
  // Forgetting the answers is no reason to lose a file that could not be read as them.
  if (!load_file(*file_)) {
    if (auto kept = files::keep_aside(*file_); !kept) {
      return error("okunamayan izin dosyası saklanamadı, silinmedi: " + kept.error());
    }
  }
  std::error_code ec;
  fs::remove(*file_, ec);
  if (ec) return error("izin dosyası silinemedi: " + ec.message());
  return {};
}

}  // namespace orvan::permissions
