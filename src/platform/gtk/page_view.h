// A window's web view: made with the engine settings its pages need (compositing, capture,
// no inspector), in a web process of its own or shared with a related view; loads, script
// evaluation, and the page events the platform reports (a page committed, its process ended).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/gtk/download_sources.h"
#include "platform/gtk/handle.h"
#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;

class PageView {
 public:
  // `related`: a view whose web process this one shares; nullptr for a process of its own.
  PageView(GtkPlatform& owner, const platform::WindowOptions& options,
           WebKitUserContentManager* content, WebKitWebView* related);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  WebKitWebView* view() const { return view_.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  // The address shown, or "" before the first page.
  std::string uri() const;
  DownloadSources& download_sources() { return *download_sources_; }

  // Navigation rules are not asked here; see PageNavigation.
  void load(const std::string& url);
  // Looks `host` up and so starts the engine's network side, ahead of the first request.
  void prefetch(const std::string& host);
  void eval(const std::string& script, const char* world = nullptr);
  // Calls `done` with the outcome, on the UI thread, also when the window goes first.
  void eval(const std::string& script, std::function<void(Result<>)> done);

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer done);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  void choose_compositing(const char* committed_uri);

  GtkPlatform& owner_;
  std::string label_;
  // Our own reference: the view outlives the window's destruction until we let go.
  GObjectPtr<WebKitWebView> view_;
  std::unique_ptr<DownloadSources> download_sources_;
  // The last address loaded by the application: what to report when the process ends before a
  // page was shown.
  std::string last_load_;
  // The compositing policy of the service's pages (WebKit's own where a GPU draws); the
  // application's own pages are drawn without compositing.
  WebKitHardwareAccelerationPolicy service_compositing_ =
      WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
};

}  // namespace orvan::gtk
