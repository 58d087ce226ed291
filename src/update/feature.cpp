/*
 * Connects the update flows to the host: two page commands, a tray item and, when asked, a
 * periodic check. A handler does no work itself; it starts a thread that builds an updater from
 * its own copy of the context. The page commands check without dialogs and answer through the
 * reply, while the tray item and the schedule take the flow that asks the user. The copies share
 * one install gate, so installations started from different places still exclude each other.
 */
#include "update/feature.h"

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace orvan::update {
namespace {

// The commands' check, without a log line or a dialog: the updater and what it found.
struct Checked {
  // Kept beside the update because install_once downloads through the same updater that found it.
  Updater updater;
  std::optional<Update> update;
};

Result<Checked> check_quietly(const FlowContext& context, std::stop_token stop) {
  auto updater = context.make_updater();
  if (!updater) return Error{updater.error()};
  auto found = updater->check(stop);
  if (!found) return Error{found.error()};
  return Checked{std::move(updater).value(), std::move(found).value()};
}

}  // namespace

host::Installed<Updates> install(host::Registries& registries, FlowContext context,
                                 bool auto_update) {
  auto updates = std::make_unique<Updates>();
  // The handlers capture this reference; the object lives on the heap, so its address stays the
  // same when ownership passes to the caller.
  WorkerThreads& runner = updates->threads;
  registries.commands.add_async(
      "check_update", [&runner, context](host::Args, std::shared_ptr<platform::InvokeReply> reply) {
        runner.start([context, reply](std::stop_token stop) {
          const auto checked = check_quietly(context, stop);
          if (!checked) return reply->reject(checked.error());
          // Being up to date is a successful answer, the JSON text null, and not a rejection.
          if (!checked->update) return reply->resolve("null");
          const Update& update = *checked->update;
          // The notes key is present even without notes, so the page can tell null from text
          // without testing for the key.
          nlohmann::ordered_json info = {{"version", update.version}, {"notes", nullptr}};
          if (update.notes) info["notes"] = *update.notes;
          reply->resolve(info.dump());
        });
      });
  registries.commands.add_async(
      "install_update",
      [&runner, context](host::Args, std::shared_ptr<platform::InvokeReply> reply) {
        runner.start([context, reply](std::stop_token stop) {
          const auto checked = check_quietly(context, stop);
          if (!checked) return reply->reject(checked.error());
          if (!checked->update) return reply->resolve("null");
          auto installed = install_once(context, checked->updater, *checked->update, stop);
          if (!installed) return reply->reject(installed.error());
          // The program ends; the page gets no answer.
          context.end_program(*installed);
        });
      });
  registries.menu.add("update", [&runner, context] {
    runner.start([context](std::stop_token stop) { tray_check(context, stop); });
  });
  if (auto_update) start_schedule(runner, std::move(context), kFirstCheck, kCheckInterval);
  return updates;
}

}  // namespace orvan::update
