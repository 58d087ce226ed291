/*
 * Keeps what features register in lookup tables and runs it on demand. Synchronous commands are
 * wrapped as asynchronous ones, so a caller of find() handles a single kind. Commands and menu
 * actions hold one entry per key, a later registration replacing the earlier one, while window
 * rules accumulate and are all consulted for an event.
 */
#include "host/registries.h"

namespace orvan::host {

void CommandTable::add(std::string name, Command command) {
  add_async(std::move(name), [command = std::move(command)](
                                 Args args, std::shared_ptr<platform::InvokeReply> reply) {
    nlohmann::ordered_json answer;
    try {
      answer = command(args);
    } catch (const CommandError& error) {
      reply->reject(error.message);
      return;
    }
    reply->resolve(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
}

void CommandTable::add_async(std::string name, AsyncCommand command) {
  commands_.insert_or_assign(std::move(name), std::move(command));
}

// The pointer refers into the map, so registering the same name again changes the command behind
// it.
const AsyncCommand* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

void MenuActions::add(std::string item_id, std::function<void()> action) {
  actions_.insert_or_assign(std::move(item_id), std::move(action));
}

bool MenuActions::run(std::string_view item_id) const {
  auto it = actions_.find(item_id);
  if (it == actions_.end()) return false;
  it->second();
  return true;
}

void WindowRules::add(std::string label, WindowRule rule) {
  rules_.emplace(std::move(label), std::move(rule));
}

void WindowRules::add_for_every_window(EveryWindowRule rule) {
  every_window_.push_back(std::move(rule));
}

platform::EventVerdict WindowRules::apply(const platform::WindowEvent& event) const {
  auto verdict = platform::EventVerdict::Proceed;
  auto [first, last] = rules_.equal_range(event.label);
  for (auto it = first; it != last; ++it) {
    // There is no early exit: rules have side effects, such as hiding a window, so each runs even
    // after one has prevented the close.
    if (it->second(event.kind) == platform::EventVerdict::PreventClose) {
      verdict = platform::EventVerdict::PreventClose;
    }
  }
  for (const auto& rule : every_window_) {
    if (rule(event) == platform::EventVerdict::PreventClose) {
      verdict = platform::EventVerdict::PreventClose;
    }
  }
  return verdict;
}

}  // namespace orvan::host
