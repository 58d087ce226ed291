// The check of a message a page posted on the host channel.
//
// Input: NUL-separated fields: the message, the window label, the web view's address and its
// origin; a fifth field makes the message absent (the page posted something not a string).
//
// Invariants: the call is accepted exactly when the message is a JSON object with string
// members "origin", "cmd" and "args", the view has an address and the stamped origin is the
// view's; an accepted call carries the label, the view's address (never anything from the
// message about itself) and the command and arguments as posted; a refusal says which of the
// two rules failed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "platform/page_call.h"

namespace {

const std::string* text_member(const nlohmann::json& value, const char* key) {
  if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return nullptr;
  return &value[key].get_ref<const std::string&>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto fields = orvan::fuzz::fields(data, size);
  fields.resize(std::max<size_t>(fields.size(), 4));
  const std::optional<std::string_view> message =
      fields.size() > 4 ? std::nullopt : std::optional<std::string_view>(fields[0]);
  const std::string label(fields[1]);
  const std::string_view view_uri = fields[2];
  const std::string_view view_origin = fields[3];

  const auto call = orvan::platform::page_call::accept(message, label, view_uri, view_origin);

  const nlohmann::json posted =
      message ? nlohmann::json::parse(*message, nullptr, false) : nlohmann::json();
  const std::string* origin = text_member(posted, "origin");
  const std::string* command = text_member(posted, "cmd");
  const std::string* args = text_member(posted, "args");
  if (!origin || !command || !args) {
    if (call.ok())
      orvan::fuzz::violated("a malformed message is refused", fields[0], call->command);
    orvan::fuzz::expect_equal("refusal of a malformed message", call.error(), "invalid message");
    return 0;
  }
  if (view_uri.empty() || *origin != view_origin) {
    if (call.ok())
      orvan::fuzz::violated("a foreign origin or a view without address is refused", *origin,
                            view_origin);
    orvan::fuzz::expect_equal("refusal of a foreign origin or no address", call.error(),
                              "the page has changed");
    return 0;
  }
  if (!call.ok()) orvan::fuzz::violated("a well-formed call is accepted", fields[0], call.error());
  orvan::fuzz::expect_equal("label", call->label, label);
  orvan::fuzz::expect_equal("page address", call->page_url, view_uri);
  orvan::fuzz::expect_equal("command", call->command, *command);
  orvan::fuzz::expect_equal("arguments", call->args_json, *args);
  return 0;
}
