/*
 * Creates the one WindowState, routes placement reports and close requests to it, and hands it to
 * the caller, whose release of it triggers the save.
 */
#include "window_state/feature.h"

#include "core/config.h"

namespace orvan::window_state {

host::Installed<WindowState> install(host::Registries& registries, platform::Platform& windows,
                                     const std::optional<std::filesystem::path>& roaming_dir,
                                     const Log& log) {
  auto state = std::make_unique<WindowState>(windows, state_file_path(roaming_dir), log);
  WindowState* self = state.get();
  windows.set_placement_handler(
      [self](const std::string& label, const platform::WindowPlacement& placement) {
        self->changed(label, placement);
      });
  registries.windows.add_for_every_window([self](const platform::WindowEvent& event) {
    // Closing is only noted here; the verdict below lets it go ahead either way.
    if (event.kind == platform::WindowEventKind::CloseRequested) {
      self->close_requested(event.label);
    }
    return platform::EventVerdict::Proceed;
  });
  // Runs once both handlers are set, so reports caused by the restore already reach the tracker.
  self->restore(std::string(config::kMainLabel));
  return state;
}

}  // namespace orvan::window_state
