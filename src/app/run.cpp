#include "app/run.h"

#include <iostream>

#include "app/app.h"
#include "app/config.h"
#include "app/handover.h"

namespace orvan {

int run(platform::Backend& backend, const std::string& cwd, const std::vector<std::string>& args) {
  auto guard = backend.claim_single_instance(config::kIdentifier, handover_text(cwd, args));
  if (!guard) return 0;  // the running instance took over

  std::string error;
  auto platform = backend.start(error);
  if (!platform) {
    std::cerr << "Orvan başlatılamadı: " << error << '\n';
    return 1;
  }

  App app(*platform);
  guard->set_message_handler([&app](const std::string& text) { app.on_second_instance(text); });
  platform->set_invoke_handler(
      [&app](const platform::Invocation& call, std::shared_ptr<platform::InvokeReply> reply) {
        app.dispatcher().dispatch(call, reply);
      });
  platform->set_window_event_handler(
      [&app](const platform::WindowEvent& event) { return app.on_window_event(event); });

  if (auto setup_error = app.setup()) {
    std::cerr << "Orvan başlatılamadı: " << *setup_error << '\n';
    return 1;
  }
  return platform->run_loop();
}

}  // namespace orvan
