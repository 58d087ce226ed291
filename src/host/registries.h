// What features register at start: the commands pages may call, the actions behind the tray
// menu's items and the rules for window events. The application owns one of each and hands
// them to every feature it installs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/arguments.h"
#include "host/notices.h"
#include "platform/page_call.h"
#include "platform/windows.h"

namespace orvan::host {

// A command's own failure; the page sees `message` as the rejection text.
struct CommandError {
  std::string message;
};

// Answers on the spot: returns the JSON answer or throws CommandError.
using Command = std::function<nlohmann::ordered_json(const Args&)>;
// Answers later through the reply, from any thread; keeps its arguments as long as it needs.
using AsyncCommand = std::function<void(Args, std::shared_ptr<platform::InvokeReply>)>;

class CommandTable {
 public:
  void add(std::string name, Command command);
  void add_async(std::string name, AsyncCommand command);
  // nullptr for a name nobody registered.
  const AsyncCommand* find(std::string_view name) const;

 private:
  std::map<std::string, AsyncCommand, std::less<>> commands_;
};

class MenuActions {
 public:
  void add(std::string item_id, std::function<void()> action);
  // False when no action is registered for the item.
  bool run(std::string_view item_id) const;

 private:
  std::map<std::string, std::function<void()>, std::less<>> actions_;
};

using WindowRule = std::function<platform::EventVerdict(platform::WindowEventKind)>;
// Sees the whole event, for rules that hold for every window whatever its label.
using EveryWindowRule = std::function<platform::EventVerdict(const platform::WindowEvent&)>;

class WindowRules {
 public:
  void add(std::string label, WindowRule rule);
  void add_for_every_window(EveryWindowRule rule);
  // Every rule for the event's window runs; the close is prevented when any rule says so.
  platform::EventVerdict apply(const platform::WindowEvent& event) const;

 private:
  std::multimap<std::string, WindowRule, std::less<>> rules_;
  std::vector<EveryWindowRule> every_window_;
};

struct Registries {
  CommandTable commands;
  MenuActions menu;
  WindowRules windows;
  Notices notices;
};

}  // namespace orvan::host
