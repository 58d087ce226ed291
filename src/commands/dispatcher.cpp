/*
 * Turns a page's call into a command run: finds the name, asks the access check, parses the
 * arguments, then runs the handler, which answers through the reply. Synchronous commands are
 * wrapped as asynchronous ones, so one map serves both.
 */
#include "commands/dispatcher.h"

namespace orvan::commands {

void Dispatcher::add(std::string name, Command command) {
  add_async(std::move(name), [command = std::move(command)](
                                 const Args& args, std::shared_ptr<platform::InvokeReply> reply) {
    nlohmann::ordered_json answer;
    try {
      // An ArgumentError passes through here to dispatch, which rejects with its text.
      answer = command(args);
    } catch (const CommandError& error) {
      reply->reject(error.message);
      return;
    }
    // Invalid UTF-8 in an answer is replaced; the strict handler would throw instead.
    reply->resolve(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
}

void Dispatcher::add_async(std::string name, AsyncCommand command) {
  commands_.insert_or_assign(std::move(name), std::move(command));
}

void Dispatcher::dispatch(const platform::Invocation& call,
                          const std::shared_ptr<platform::InvokeReply>& reply) const {
  auto it = commands_.find(call.command);
  if (it == commands_.end()) {
    reply->reject("unknown command: " + call.command);
    return;
  }
  if (!access_(call.command, call.label, call.page_url)) {
    reply->reject("command not allowed for this page: " + call.command);
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (!call.args_json.empty()) {
    // Malformed text yields a discarded value, not an exception, and fails the object test just as
    // [1] does.
    args = nlohmann::json::parse(call.args_json, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) {
      reply->reject("invalid arguments: expected a JSON object");
      return;
    }
  }
  try {
    it->second(Args(args), reply);
  } catch (const ArgumentError& error) {
    reply->reject(error.what());
  } catch (const std::exception& error) {
    // Never leave a page's promise hanging.
    reply->reject(std::string("internal error: ") + error.what());
  }
}

}  // namespace orvan::commands
