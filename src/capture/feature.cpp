/*
 * Creates the ScreenshotToChat object and registers the ways to start it. The lambdas bind to the
 * heap object and not to the local pointer, so they stay valid after the return.
 */
#include "capture/feature.h"

namespace orvan::capture {

host::Installed<ScreenshotToChat> install(host::Registries& registries,
                                          platform::Platform& platform, const Log& log) {
  using nlohmann::ordered_json;
  auto screenshots = std::make_unique<ScreenshotToChat>(platform, log);
  // Asynchronous because the answer may come from a worker thread, long after this call has
  // returned.
  registries.commands.add_async(
      "capture_screen", [&screenshots = *screenshots](
                            const host::Args&, std::shared_ptr<platform::InvokeReply> reply) {
        screenshots.start_capture(std::move(reply));
      });
  // The null answer says nothing about the capture; its result reaches the main window later,
  // through a script.
  registries.commands.add("screenshot_to_chat", [&screenshots = *screenshots](const host::Args&) {
    screenshots.start_flow();
    return ordered_json(nullptr);
  });
  registries.menu.add("screenshot", [&screenshots = *screenshots] { screenshots.start_flow(); });
  return screenshots;
}

}  // namespace orvan::capture
