/*
 * Builds the Browsing object and connects its two inputs: key presses from the platform and page
 * commits from the window events. Both lambdas hold a raw pointer to the heap object, so handing
 * its ownership to the caller leaves them valid.
 */
#include "browsing/feature.h"

#include "core/config.h"

namespace orvan::browsing {

host::Installed<Browsing> install(host::Registries& registries, platform::Platform& platform,
                                  const settings::Store& settings,
                                  const std::optional<std::filesystem::path>& roaming_dir,
                                  const Log& log) {
  auto browsing = std::make_unique<Browsing>(platform, settings, zoom_file_path(roaming_dir), log);
  Browsing* self = browsing.get();
  platform.set_key_handler(
      [self](const platform::PressedKey& press) { return self->key_pressed(press); });
  registries.windows.add_for_every_window([self](const platform::WindowEvent& event) {
    // The handler is called for other windows and event kinds too; it only observes, so the
    // verdict is Proceed in every case.
    if (event.kind == platform::WindowEventKind::PageCommitted &&
        event.label == config::kMainLabel) {
      self->page_committed(event.label, event.address);
    }
    return platform::EventVerdict::Proceed;
  });
  return browsing;
}

}  // namespace orvan::browsing
