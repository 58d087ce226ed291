/*
 * Builds the Browsing object and connects it to the platform's key, print and full-screen
 * callbacks and to the window events. The callbacks forward to its methods through a raw pointer,
 * while ownership goes to the caller through the return value.
 */
#include "browsing/feature.h"

#include <utility>

#include "core/config.h"

namespace orvan::browsing {

host::Installed<Browsing> install(host::Registries& registries, platform::Platform& platform,
                                  const settings::Store& settings,
                                  const std::optional<std::filesystem::path>& roaming_dir,
                                  ServicePage service_page, const Log& log, Clock now) {
  auto browsing = std::make_unique<Browsing>(platform, settings, zoom_file_path(roaming_dir),
                                             std::move(service_page), log, std::move(now));
  // Moving the unique_ptr on return leaves the object at the same address, so the pointer captured
  // below stays valid while the caller keeps the object.
  Browsing* self = browsing.get();
  platform.set_key_handler(
      [self](const platform::PressedKey& press) { return self->key_pressed(press); });
  platform.set_print_events(
      {[self](const platform::PageAsk& ask) { return self->page_asks_to_print(ask); },
       [self](const std::string& label, bool by_page, platform::PrintEnd end) {
         self->print_dialog_closed(label, by_page, end);
       }});
  platform.set_fullscreen_events(
      {[self](const platform::FullscreenAsk& ask) { return self->page_asks_for_fullscreen(ask); },
       [self](const std::string& label) { self->fullscreen_left(label); }});
  // Registered for every window, so the label is compared here; the verdict is Proceed in either
  // case, as this handler just observes.
  registries.windows.add_for_every_window([self](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::PageCommitted &&
        event.label == config::kMainLabel) {
      self->page_committed(event.label, event.address);
    }
    return platform::EventVerdict::Proceed;
  });
  return browsing;
}

}  // namespace orvan::browsing
