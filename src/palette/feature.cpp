#include "palette/feature.h"

#include "core/config.h"

namespace orvan::palette {

void install(host::Registries& registries, platform::WebWindows& windows,
             PendingQuestion& pending) {
  using platform::EventVerdict;
  using platform::WindowEventKind;
  registries.windows.add(std::string(config::kQuickLabel), [&windows](WindowEventKind kind) {
    if (kind == WindowEventKind::CloseRequested) {
      windows.hide(config::kQuickLabel);
      return EventVerdict::PreventClose;
    }
    if (kind == WindowEventKind::FocusLost) windows.hide(config::kQuickLabel);
    return EventVerdict::Proceed;
  });

  registries.commands.add("quick_pending", [&pending](const host::Args&) {
    auto question = pending.take();
    return question ? nlohmann::ordered_json(*question) : nlohmann::ordered_json(nullptr);
  });
}

}  // namespace orvan::palette
