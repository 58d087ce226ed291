/*
 * Fills the command table with the handlers that pages call for the shell itself, their own
 * window, the clipboard and start at login. install() adds the three groups in turn and leaves
 * nothing running. The handlers hold references to the log and the platform services, so those
 * must outlive the table. A platform failure leaves a handler as a thrown host::CommandError, and
 * a handler with nothing to report answers JSON null.
 */
#include "shell/feature.h"

#include "base/utf8.h"
#include "core/config.h"

namespace orvan::shell {
namespace {

void add_shell_commands(host::Registries& registries, const Log& log) {
  using nlohmann::ordered_json;
  registries.commands.add("app_version",
                          [](const host::Args&) { return ordered_json(config::kVersion); });
  registries.commands.add("log_event", [&log](const host::Args& args) {
    // The prefix marks the line as page text, and the limit of 300 keeps one call from flooding
    // the log.
    log("web: " + utf8::first_scalars(args.text("msg"), 300));
    return ordered_json(nullptr);
  });
}

void add_page_members(host::Registries& registries, platform::WebWindows& windows,
                      platform::Clipboard& clipboard) {
  using nlohmann::ordered_json;
  // The range is checked while the value is still 64 bits wide: 4294967297 is refused here, where
  // casting first could turn it into 1. The cast relies on invalid() not returning.
  const auto side = [](const host::Args& args, std::string_view key) {
    const auto value = args.unsigned_integer(key);
    if (value < 1 || value > static_cast<std::uint64_t>(kMaxWindowSide)) {
      host::Args::invalid(key, "an integer from 1 to " + std::to_string(kMaxWindowSide));
    }
    return static_cast<int>(value);
  };
  registries.commands.add("window.set_size", [&windows, side](const host::Args& args) {
    // Both sides are checked before the window is touched, so a bad height does not leave a new
    // width behind.
    const int width = side(args, "width");
    const int height = side(args, "height");
    windows.set_size(args.window(), width, height);
    return ordered_json(nullptr);
  });
  registries.commands.add("window.hide", [&windows](const host::Args& args) {
    windows.hide(args.window());
    return ordered_json(nullptr);
  });
  registries.commands.add("window.start_drag", [&windows](const host::Args& args) {
    windows.start_drag(args.window());
    return ordered_json(nullptr);
  });
  registries.commands.add("clipboard.write_text", [&clipboard](const host::Args& args) {
    if (auto written = clipboard.write_clipboard_text(args.text("text")); !written) {
      throw host::CommandError{written.error()};
    }
    return ordered_json(nullptr);
  });
}

void add_autostart_members(host::Registries& registries, platform::Autostart& autostart) {
  using nlohmann::ordered_json;
  // Turns a result without a value into JSON null or a thrown error. The handlers capture it by
  // copy because this local is gone by the time they run.
  const auto done = [](Result<> result) {
    if (!result) throw host::CommandError{result.error()};
    return ordered_json(nullptr);
  };
  registries.commands.add("autostart.is_enabled", [&autostart](const host::Args&) {
    auto enabled = autostart.autostart_enabled();
    // This tests whether the query worked, not its answer: a successful "false" passes and is
    // returned below.
    if (!enabled) throw host::CommandError{enabled.error()};
    return ordered_json(*enabled);
  });
  registries.commands.add("autostart.enable", [&autostart, done](const host::Args&) {
    return done(autostart.enable_autostart());
  });
  registries.commands.add("autostart.disable", [&autostart, done](const host::Args&) {
    return done(autostart.disable_autostart());
  });
}

}  // namespace

host::Installed<host::Feature> install(host::Registries& registries, const Log& log,
                                       platform::WebWindows& windows,
                                       platform::Clipboard& clipboard,
                                       platform::Autostart& autostart) {
  add_shell_commands(registries, log);
  add_page_members(registries, windows, clipboard);
  add_autostart_members(registries, autostart);
  return host::nothing_running();
}

}  // namespace orvan::shell
