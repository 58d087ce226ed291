// The record's JSON form: reading from a parsed value or from the file text, and writing.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace orvan {
namespace {

// Exactly one of `text` and `flag` is set.
struct Field {
  std::string_view name;
  std::string Settings::*text;
  bool Settings::*flag;
};

constexpr std::array<Field, 9> kFields{{
    {"server_url", &Settings::server_url, nullptr},
    {"fallback_local", nullptr, &Settings::fallback_local},
    {"notifications", nullptr, &Settings::notifications},
    {"badge", nullptr, &Settings::badge},
    {"toggle_shortcut", &Settings::toggle_shortcut, nullptr},
    {"quick_shortcut", &Settings::quick_shortcut, nullptr},
    {"screenshot_shortcut", &Settings::screenshot_shortcut, nullptr},
    {"auto_update", nullptr, &Settings::auto_update},
    {"close_to_tray", nullptr, &Settings::close_to_tray},
}};

std::optional<std::size_t> find_field(std::string_view key) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].name == key) return i;
  }
  return std::nullopt;
}

bool assign(Settings& settings, const Field& field, const nlohmann::json& value) {
  if (field.text != nullptr) {
    if (!value.is_string()) return false;
    settings.*field.text = value.get_ref<const std::string&>();
  } else {
    if (!value.is_boolean()) return false;
    settings.*field.flag = value.get<bool>();
  }
  return true;
}

// Reads the record straight from the parser's events: the DOM parser would silently keep
// only one of two equal keys, but a doubled field must fail the read.
class FileReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  const Settings& settings() const { return settings_; }

  bool null() override { return other_scalar(); }
  bool boolean(bool value) override {
    if (depth_ != 1) return depth_ > 1;
    const Slot slot = claim();
    if (slot.unknown) return true;
    if (slot.field == nullptr || slot.field->flag == nullptr) return false;
    settings_.*slot.field->flag = value;
    return true;
  }
  bool number_integer(number_integer_t) override { return other_scalar(); }
  bool number_unsigned(number_unsigned_t) override { return other_scalar(); }
  bool number_float(number_float_t, const string_t&) override { return other_scalar(); }
  bool string(string_t& value) override {
    if (depth_ != 1) return depth_ > 1;
    const Slot slot = claim();
    if (slot.unknown) return true;
    if (slot.field == nullptr || slot.field->text == nullptr) return false;
    settings_.*slot.field->text = std::move(value);
    return true;
  }
  bool binary(binary_t&) override { return other_scalar(); }

  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    pending_ = Slot{};
    if (const auto index = find_field(key)) {
      if (seen_[*index]) return false;
      seen_[*index] = true;
      pending_.field = &kFields[*index];
    } else {
      pending_.unknown = true;
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Where a value directly inside the root goes: a field, skipped, or nowhere (read fails).
  struct Slot {
    const Field* field = nullptr;
    bool unknown = false;
  };

  Slot claim() {
    if (root_is_array_) {
      if (next_index_ >= kFields.size()) return {};
      return Slot{&kFields[next_index_++], false};
    }
    return std::exchange(pending_, Slot{});
  }

  bool other_scalar() {
    if (depth_ != 1) return depth_ > 1;
    return claim().unknown;
  }

  bool open(bool is_array) {
    if (depth_ == 0) {
      root_is_array_ = is_array;
    } else if (depth_ == 1 && !claim().unknown) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  Settings settings_;
  // 0 outside the root value, 1 directly inside it, more inside a skipped member.
  std::size_t depth_ = 0;
  bool root_is_array_ = false;
  std::size_t next_index_ = 0;
  Slot pending_;
  std::array<bool, kFields.size()> seen_{};
};

}  // namespace

std::optional<Settings> settings_from_json(const nlohmann::json& value) {
  Settings settings;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const auto index = find_field(it.key());
      if (index && !assign(settings, kFields[*index], it.value())) return std::nullopt;
    }
    return settings;
  }
  if (value.is_array()) {
    if (value.size() > kFields.size()) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!assign(settings, kFields[i], value[i])) return std::nullopt;
    }
    return settings;
  }
  return std::nullopt;
}

std::optional<Settings> settings_from_file_text(std::string_view text) {
  // The parser skips a byte-order mark and stops at a NUL byte as if the text ended there;
  // neither may occur in the file.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  FileReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  return reader.settings();
}

nlohmann::ordered_json settings_to_json(const Settings& settings) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const Field& field : kFields) {
    const std::string key(field.name);
    if (field.text != nullptr) {
      json[key] = settings.*field.text;
    } else {
      json[key] = settings.*field.flag;
    }
  }
  return json;
}

std::optional<std::string> settings_file_text(const Settings& settings,
                                              const std::optional<std::string>& current) {
  auto json = settings_to_json(settings);
  if (current) {
    if (!settings_from_file_text(*current)) return std::nullopt;
    // Read already: an object or the array form, which has no other members.
    const auto was = nlohmann::ordered_json::parse(*current);
    if (was.is_object()) {
      for (const auto& [key, value] : was.items()) {
        if (!find_field(key)) json[key] = value;
      }
    }
  }
  // Invalid UTF-8 can only come from a record built in code; replacing it keeps writing total.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string settings_to_file_text(const Settings& settings) {
  return *settings_file_text(settings, std::nullopt);
}

}  // namespace orvan
