/*
 * Takes a page's call through name lookup, access check and argument parsing to its command. An
 * unknown name, a refusal or arguments that are no JSON object reject the reply before the command
 * runs. Access is checked before parsing.
 */
#include "host/dispatcher.h"

namespace orvan::host {

void Dispatcher::dispatch(const platform::Invocation& call,
                          const std::shared_ptr<platform::InvokeReply>& reply) const {
  const AsyncCommand* command = commands_.find(call.command);
  if (!command) {
    reply->reject("unknown command: " + call.command);
    return;
  }
  if (!access_(call.command, call.label, call.page_url)) {
    reply->reject("command not allowed for this page: " + call.command);
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (!call.args_json.empty()) {
    // Malformed text gives a discarded value, which is no object either, so one check covers both.
    args = nlohmann::json::parse(call.args_json, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) {
      reply->reject("invalid arguments: expected a JSON object");
      return;
    }
  }
  // Covers only what is thrown before the command returns, not a later answer.
  try {
    (*command)(Args(std::move(args), call.label), reply);
  } catch (const ArgumentError& error) {
    reply->reject(error.what());
  } catch (const std::exception& error) {
    // Never leave a page's promise hanging.
    reply->reject(std::string("internal error: ") + error.what());
  }
}

}  // namespace orvan::host
