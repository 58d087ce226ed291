#include "permissions/store.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "core/config.h"
#include "url/url.h"

namespace orvan::permissions {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAllow = "allow";
constexpr std::string_view kDeny = "deny";

// Only the serialised form of a tuple origin names an entry: anything else could never match
// a page, and would only be carried along.
bool is_origin(const std::string& key) {
  auto url = url::parse(key);
  return url && url->origin() != "null" && url->origin() == key;
}

}  // namespace

std::optional<Remembered> parse_remembered(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  Remembered remembered;
  for (const auto& [origin, answers] : json.items()) {
    if (!answers.is_object() || !is_origin(origin)) continue;
    std::map<Kind, bool> kinds;
    for (const auto& [name, answer] : answers.items()) {
      const auto kind = kind_from_file_name(name);
      if (!kind || !answer.is_string()) continue;
      const auto& word = answer.get_ref<const std::string&>();
      if (word == kAllow || word == kDeny) kinds[*kind] = word == kAllow;
    }
    if (!kinds.empty()) remembered.emplace(origin, std::move(kinds));
  }
  return remembered;
}

std::string remembered_to_text(const Remembered& remembered) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [origin, kinds] : remembered) {
    nlohmann::ordered_json answers = nlohmann::ordered_json::object();
    for (const auto& [kind, allowed] : kinds) {
      answers[std::string(file_name(kind))] = allowed ? kAllow : kDeny;
    }
    json[origin] = std::move(answers);
  }
  return json.dump(2) + "\n";
}

std::optional<fs::path> permissions_path(const std::optional<fs::path>& roaming_dir) {
  if (!roaming_dir || roaming_dir->empty()) return std::nullopt;
  return *roaming_dir / config::kIdentifier / "permissions.json";
}

void Store::load() {
  if (loaded_) return;
  loaded_ = true;
  if (!file_) return;
  const auto text = files::read(*file_);
  if (!text) {
    std::error_code ec;
    unreadable_ = fs::exists(*file_, ec);
    return;
  }
  auto parsed = parse_remembered(*text);
  unreadable_ = !parsed;
  if (parsed) remembered_ = std::move(*parsed);
}

std::optional<bool> Store::lookup(std::string_view origin, Kind kind) {
  load();
  const auto found = remembered_.find(origin);
  if (found == remembered_.end()) return std::nullopt;
  const auto answer = found->second.find(kind);
  if (answer == found->second.end()) return std::nullopt;
  return answer->second;
}

Result<> Store::remember(const std::string& origin, std::span<const Kind> kinds, bool allowed) {
  load();
  bool changed = false;
  for (Kind kind : kinds) {
    if (!rememberable(kind)) continue;
    remembered_[origin][kind] = allowed;
    changed = true;
  }
  if (!changed || !file_) return {};
  std::error_code ec;
  fs::create_directories(file_->parent_path(), ec);
  if (unreadable_) {
    // What could not be read is kept for the user, not lost.
    (void)files::keep_as_bad(*file_);
    unreadable_ = false;
  }
  return files::replace_atomically(*file_, remembered_to_text(remembered_));
}

Result<> Store::clear() {
  loaded_ = true;
  unreadable_ = false;
  remembered_.clear();
  if (!file_) return {};
  std::error_code ec;
  fs::remove(*file_, ec);
  if (ec) return error("izin dosyası silinemedi: " + ec.message());
  return {};
}

}  // namespace orvan::permissions
