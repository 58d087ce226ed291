// The pages' website data as a feature: the log's line on what the start did with an earlier
// release's data, and the command clear_site_data (the settings page's "Oturumu kapat ve site
// verilerini sil"), which deletes the session's cookies, storage and caches and then reloads the
// main window. It is no service command: only the shell's own pages may call it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "main_window/main_window.h"
#include "platform/web_data.h"

namespace orvan::site_data {

// The line for what the start did with an earlier release's web data; none when there was
// nothing to move.
std::optional<std::string> move_log_line(std::span<const platform::WebDataMove> moves);

// On the UI thread, as the command and the engine's answer run.
class SiteData : public host::Feature {
 public:
  SiteData(platform::WebData& data, main_window::MainWindow& main, const Log& log)
      : data_(data), main_(main), log_(log) {}

  // Answers once the data is gone (after the main window was told to reload), or with why not.
  void clear(std::shared_ptr<platform::InvokeReply> reply);

 private:
  platform::WebData& data_;
  main_window::MainWindow& main_;
  const Log& log_;
  // Held by the engine's answer: once the feature is gone, the answer only settles the call.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

host::Installed<SiteData> install(host::Registries& registries, platform::WebData& data,
                                  main_window::MainWindow& main, const Log& log);

}  // namespace orvan::site_data
