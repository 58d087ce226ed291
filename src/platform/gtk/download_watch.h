// The web engine's downloads, handed to the host's decision and followed to their end. Lives
// on the UI thread.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/downloads.h"
#include "platform/gtk/handle.h"

namespace orvan::gtk {

class DownloadWatch {
 public:
  // `label_of`: the label of the window that holds a view; empty for none.
  DownloadWatch(WebKitWebContext* context, std::function<std::string(WebKitWebView*)> label_of);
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
    bool decided = false;
  };
  std::optional<std::uint64_t> id_of(WebKitDownload* download) const;
  void end(std::uint64_t id, Result<> outcome, bool cancelled);

  WebKitWebContext* context_;
  std::function<std::string(WebKitWebView*)> label_of_;
  gulong started_handler_ = 0;
  platform::DownloadEvents events_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t last_id_ = 0;
};

}  // namespace orvan::gtk
