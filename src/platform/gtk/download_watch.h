// The web engine's downloads, handed to the host's decision and followed to their end. Lives
// on the UI thread.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/downloads.h"
#include "platform/gtk/handle.h"

namespace orvan::gtk {

class DownloadWatch {
 public:
  // What the platform knows of a download's view; `offer` has the download's own fields.
  using Describe = std::function<void(WebKitWebView*, WebKitDownload*, platform::DownloadOffer&)>;

  DownloadWatch(WebKitWebContext* context, Describe describe);
  ~DownloadWatch();
  DownloadWatch(const DownloadWatch&) = delete;
  DownloadWatch& operator=(const DownloadWatch&) = delete;

  void set_events(platform::DownloadEvents events) { events_ = std::move(events); }
  void cancel(std::uint64_t id);

  // Called from WebKit's signals.
  void started(WebKitDownload* download);
  bool decide(WebKitDownload* download, const char* suggested_name);
  void received(WebKitDownload* download);
  void failed(WebKitDownload* download, const GError* error);
  void finished(WebKitDownload* download);

 private:
  struct Entry {
    GObjectPtr<WebKitDownload> download;
    bool decided = false;   // the host was asked
    bool answered = false;  // and gave a file
  };
  std::optional<std::uint64_t> id_of(WebKitDownload* download) const;
  void end(std::uint64_t id, Result<> outcome, bool cancelled);
  // The host's answer for the download `id`, whenever it comes.
  void answered(std::uint64_t id, std::optional<std::filesystem::path> file);

  WebKitWebContext* context_;
  Describe describe_;
  gulong started_handler_ = 0;
  platform::DownloadEvents events_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t last_id_ = 0;
  // Held by the host's answers: once the watch is gone, an answer does nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace orvan::gtk
