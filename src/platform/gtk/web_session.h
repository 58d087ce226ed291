// The pages' one web session: a web context whose website data lives in the application's own
// folders (cookies in WebKit's SQLite storage, local storage, IndexedDB, the HTTP cache), with
// the local scheme served in it. Every window's view belongs to it; the shell's own pages keep
// web processes apart from the service's all the same (WindowOptions::process_group).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "platform/gtk/handle.h"
#include "platform/local_scheme.h"
#include "platform/web_data.h"
#include "platform/web_folders.h"

namespace orvan::gtk {

class WebSession {
 public:
  // Moves an earlier release's data into `folders` first, before the engine has opened anything
  // of it. Without folders (no home folder to be found) nothing outlives the process.
  // `scheme` must outlive the session.
  WebSession(const std::optional<platform::WebFolders>& folders,
             const platform::LocalScheme& scheme);
  ~WebSession() = default;
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  WebKitWebContext* context() const { return context_.get(); }
  const std::vector<platform::WebDataMove>& moves() const { return moves_; }
  // See platform::WebData::clear_web_data.
  void clear(std::function<void(Result<>)> done);
  // See platform::WebData::forget_cached_pages.
  void forget_cached();

 private:
  static void on_cleared(GObject* manager, GAsyncResult* result, gpointer done);

  std::vector<platform::WebDataMove> moves_;
  GObjectPtr<WebKitWebsiteDataManager> manager_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace orvan::gtk
