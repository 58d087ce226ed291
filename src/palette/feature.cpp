/*
 * Connects the palette to page commands, the tray and its window's events. A question goes from
 * quick_ask into the main window's page, which answers through quick_reply; that answer reaches
 * the palette as an event. The reply to quick_ask itself tells only whether the relay ran. A
 * question set aside before the palette's page existed waits in `pending` until quick_pending
 * takes it.
 */
#include "palette/feature.h"

#include "core/config.h"

namespace orvan::palette {

host::Installed<Palette> install(host::Registries& registries, platform::WebWindows& windows,
                                 const Log& log, PendingQuestion& pending,
                                 main_window::MainWindow& main) {
  auto owned = std::make_unique<Palette>(windows, log, pending, main);
  Palette& palette = *owned;
  using nlohmann::ordered_json;
  using platform::EventVerdict;
  using platform::WindowEventKind;
  // Preventing the close keeps the page and its state, so the next toggle() shows the same window
  // rather than building another.
  registries.windows.add(std::string(config::kQuickLabel), [&windows](WindowEventKind kind) {
    if (kind == WindowEventKind::CloseRequested) {
      windows.hide(config::kQuickLabel);
      return EventVerdict::PreventClose;
    }
    // Here the rule only hides the window; there is no close to stop, so the verdict stays
    // Proceed.
    if (kind == WindowEventKind::FocusLost) windows.hide(config::kQuickLabel);
    return EventVerdict::Proceed;
  });

  auto& commands = registries.commands;
  commands.add("open_quick", [&palette](const host::Args&) {
    if (auto opened = palette.toggle(); !opened) throw host::CommandError{opened.error()};
    return ordered_json(nullptr);
  });
  commands.add("close_quick", [&palette](const host::Args&) {
    palette.close();
    return ordered_json(nullptr);
  });
  commands.add_async("quick_ask", [&palette](const host::Args& args,
                                             std::shared_ptr<platform::InvokeReply> reply) {
    const std::string text = args.text("text");
    // The callback shares ownership of the reply, because the relay's result may arrive after this
    // handler has returned.
    palette.ask(text, args.unsigned_integer("id"), [reply](const Result<>& asked) {
      if (asked) {
        reply->resolve("null");
      } else {
        reply->reject(asked.error());
      }
    });
  });
  commands.add("quick_reply", [&palette](const host::Args& args) {
    palette.reply(args.any("payload"));
    return ordered_json(nullptr);
  });
  commands.add("quick_pending", [&pending](const host::Args&) {
    // Taking empties the slot, so a question is delivered once; a second call gets null.
    auto question = pending.take();
    return question ? ordered_json(*question) : ordered_json(nullptr);
  });
  commands.add("quick_submit", [&palette](const host::Args& args) {
    const std::string text = args.text("text");
    palette.hand_over(text, args.boolean("send"));
    return ordered_json(nullptr);
  });
  commands.add("open_quick_session", [&palette](const host::Args& args) {
    palette.open_session(args.text("session"));
    return ordered_json(nullptr);
  });

  // Menu actions run on the UI thread, where the window can be built at once; a failed
  // creation has nobody to tell.
  registries.menu.add("quick", [&palette] { (void)palette.toggle(); });
  return owned;
}

}  // namespace orvan::palette
