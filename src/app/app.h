// The composition root: the platform it drives, the shared state, the registries the
// features fill, and the start-up step that installs the features in order.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "base/result.h"
#include "core/access.h"
#include "core/log.h"
#include "deep_links/handler.h"
#include "deep_links/link.h"
#include "host/dispatcher.h"
#include "host/feature.h"
#include "host/registries.h"
#include "host/service_page.h"
#include "main_window/main_window.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace orvan {

class App {
 public:
  // `artifact_kind`: what the running executable was packaged as ("deb", "bundle" or empty).
  explicit App(platform::Platform& platform, std::string artifact_kind = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Valid once setup has created it.
  AppState& state() { return *state_; }

  // The one-time start-up step; an error ends the start. `start_args`: the command line, the
  // program path first (links among them are handled shortly after).
  Result<> setup(const std::vector<std::string>& start_args = {});

  // A page's command call.
  void dispatch(const platform::Invocation& call,
                const std::shared_ptr<platform::InvokeReply>& reply) const;
  platform::EventVerdict on_window_event(const platform::WindowEvent& event) const;
  // A second copy of the program handed over its working folder and arguments.
  void on_second_instance(std::string_view handover_text);

  // The program to start once this one has ended: the version an update installed.
  std::optional<std::filesystem::path> next_program() const;

 private:
  // The access rules' test, as the features that act for a page take it.
  host::ServicePage service_page() const;

  platform::Platform& platform_;
  std::string artifact_kind_;
  std::optional<Log> log_;  // from setup on
  host::Registries registries_;
  access::Access access_;
  host::Dispatcher dispatcher_;
  std::optional<AppState> state_;
  // What the installed features keep running, in the order of installation; dropped in the
  // reverse order (the destructor), so that threads end before what they use.
  std::vector<std::unique_ptr<host::Feature>> features_;
  main_window::MainWindow* main_ = nullptr;  // two of them, which links lead to
  palette::Palette* palette_ = nullptr;

  // Held by tasks queued for later on the loop: once the app is gone they do nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

  // Set by an update's task, read after the loop.
  mutable std::mutex next_program_mutex_;
  std::optional<std::filesystem::path> next_program_;

  // Takes over what an installed feature keeps running; its error ends the start.
  template <class T>
  Result<T*> keep(host::Installed<T> installed);

  deep_links::Targets link_targets();
  bool handle_links(const std::vector<std::string>& links);
};

}  // namespace orvan
