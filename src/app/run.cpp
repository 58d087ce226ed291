/*
 * Runs the whole life of the process, from the single-instance claim to an optional restart. The
 * claim comes first and carries the hand-over text, so a second copy ends before any platform
 * services start. The app lives in an inner block between the platform and the loop; its handlers
 * call into it by reference. What must outlast it, the exit code and the next program, is copied
 * out before the block ends.
 */
#include "app/run.h"

#include <iostream>

#include "app/app.h"
#include "app/handover.h"
#include "core/app_icon.h"
#include "core/asset_lookup.h"
#include "core/config.h"
#include "update/installer.h"
#include "update/updater.h"

namespace orvan {
namespace {

platform::StartOptions start_options(const std::string& artifact_kind) {
  platform::StartOptions options;
  const auto stable =
      update::stable_paths_of_running(update::artifact_kind_from_name(artifact_kind));
  options.program = stable.program.string();
  options.installation = stable.installation.string();
  options.app_id = std::string(config::kIdentifier);
  options.program_name = std::string(config::kPackageName);
  options.display_name = std::string(config::kProductName);
  options.icon = {app_icon_rgba(), kAppIconSize};
  options.local_scheme.scheme = std::string(config::kLocalScheme);
  options.local_scheme.host = std::string(config::kLocalHost);
  // An unknown path and an asset that fails to inflate look the same to the caller: both give
  // nullopt.
  options.local_scheme.lookup = [](std::string_view path) -> std::optional<platform::LocalFile> {
    const embedded::Asset* asset = embedded::find_asset(path);
    if (!asset) return std::nullopt;
    auto body = embedded::inflate(*asset);
    if (!body) return std::nullopt;
    return platform::LocalFile{std::string(asset->mime), std::move(*body)};
  };
  return options;
}

int fail_start(const std::string& error) {
  std::cerr << "Orvan başlatılamadı: " << error << '\n';
  return 1;
}

}  // namespace

int run(platform::Backend& backend, const std::string& cwd, const std::vector<std::string>& args,
        const std::string& artifact_kind) {
  auto guard =
      backend.claim_single_instance({std::string(config::kIdentifier), config::kHandOverTag,
                                     handover_text(cwd, args, backend.activation_token())});
  if (!guard) return 0;  // the running instance took over

  // `started` owns the platform and is declared outside the block below, so it outlives the app
  // that holds a reference to it.
  auto started = backend.start(start_options(artifact_kind));
  if (!started) return fail_start(started.error());
  platform::Platform& platform = **started;

  int code = 0;
  std::optional<std::filesystem::path> next;
  {
    App app(platform, artifact_kind);
    // All three handlers are in place before setup and the loop.
    guard->set_message_handler([&app](const std::string& text) { app.on_second_instance(text); });
    platform.set_invoke_handler(
        [&app](const platform::Invocation& call, std::shared_ptr<platform::InvokeReply> reply) {
          app.dispatch(call, reply);
        });
    platform.set_window_event_handler(
        [&app](const platform::WindowEvent& event) { return app.on_window_event(event); });

    // A failed setup leaves before the loop, with exit code 1.
    if (auto setup = app.setup(args); !setup) return fail_start(setup.error());
    code = platform.run_loop();
    // Read while the app still exists; the program itself is started only after the app has been
    // destroyed.
    next = app.next_program();
    // The handlers would outlive the app they call.
    guard->set_message_handler({});
    platform.set_invoke_handler({});
    platform.set_window_event_handler({});
  }  // the app's state (window geometry among it) is written, its threads have ended

  // Empty unless the app named a program to start after this one.
  if (next) {
    // The new version claims the single instance for itself.
    guard.reset();
    // A failed restart is only reported; the exit code stays the one from the loop.
    if (auto started_next = update::start_program(*next); !started_next) {
      std::cerr << "Orvan yeniden başlatılamadı: " << started_next.error() << '\n';
    }
  }
  return code;
}

}  // namespace orvan
