// The way between the backend and the host's isolated-world script that gives a page the
// pictures the user pastes and the files the user drops (platform/page_files.h), shared by the
// paste and the drop of one window.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_files.h"

namespace orvan::gtk {

class PageChannel;

class PageFileChannel {
 public:
  // Adds the script to the window's pages.
  PageFileChannel(PageChannel& channel, WebKitWebView* view);
  ~PageFileChannel();
  PageFileChannel(const PageFileChannel&) = delete;
  PageFileChannel& operator=(const PageFileChannel&) = delete;

  // The page is to hold its own paste or drop event that follows. `answer` learns, on the UI
  // thread, whether it did (true: read the files now and hand them under the number answered)
  // or the event went elsewhere or never came. A later expect replaces this one. Call it before
  // the engine carries the user's paste or drop out, so that the page hears of it first.
  std::uint64_t expect(platform::Transfer kind, std::function<void(bool held)> answer);

  // Files of these types (none: no more) from another program are dragged over the page.
  void dragging(std::span<const std::string> mime_types);

  // The files (none: the event goes out without) and the clipboard's text for the event held
  // under `id`; `done` gets, on the UI thread, "given", "empty" or "none" (also for a failure
  // and when the page goes first).
  void hand(std::uint64_t id, std::span<const platform::PageFile> files, std::string_view text,
            std::function<void(std::string outcome)> done);

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);

  WebKitUserContentManager* content_;  // the channel's, which outlives this
  WebKitWebView* view_;                // outlives this
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, std::function<void(bool)>> waiting_;
};

// `files` as the host's report names them.
std::vector<platform::FileSummary> summaries(std::span<const platform::PageFile> files);

}  // namespace orvan::gtk
