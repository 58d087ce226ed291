#include "platform/gtk/page_view.h"

#include <memory>
#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/permission_requests.h"

namespace orvan::gtk {
namespace {

platform::ProcessEnd termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return platform::ProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return platform::ProcessEnd::MemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return platform::ProcessEnd::Terminated;
  }
  return platform::ProcessEnd::Unknown;
}

}  // namespace

PageView::PageView(GtkPlatform& owner, const platform::WindowOptions& options,
                   WebKitUserContentManager* content, WebKitWebView* related)
    : owner_(owner), label_(options.label) {
  // The application's own pages (start, error, settings, palette) are simple and draw fine
  // without compositing, while entering it for the first time costs a web process a lot where
  // GL is software (≈0.8 s of its main thread and ≈70 MB here): paid by the start page, it
  // delayed the service page's first script. The service's pages get WebKit's own choice where
  // a GPU draws; with GL on the CPU compositing buys them nothing for that price. The view is
  // born with the policy: changed on a view related to another, it would cost the view the
  // shared process.
  GObjectPtr<WebKitSettings> settings = adopt(webkit_settings_new());
  service_compositing_ = owner_.gpu_rendering()
                             ? webkit_settings_get_hardware_acceleration_policy(settings.get())
                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // getUserMedia and getDisplayMedia exist for every page; whether one gets a device is the
  // host's answer to its permission request.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  use_mock_capture_devices_if_asked(settings.get());
  // The inspector would show and change any page, the shell's own included: never offered.
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // A related view shares its web process (and so its context) but keeps its own content
  // manager: the channel and the scripts belong to this window.
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                                      content, "settings", settings.get(),
                                                      "related-view", related, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(
                             WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings",
                             settings.get(), "web-context", owner_.web_context(), nullptr));
  view_ = adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  if (options.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  download_sources_ = std::make_unique<DownloadSources>(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(&PageView::on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageView::on_web_process_terminated),
                   this);
  // Keyboard input goes to the page as soon as the window has the focus.
  gtk_widget_set_can_focus(GTK_WIDGET(view), TRUE);
}

PageView::~PageView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

std::string PageView::uri() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

void PageView::load(const std::string& url) {
  last_load_ = url;
  webkit_web_view_load_uri(view_.get(), url.c_str());
}

void PageView::prefetch(const std::string& host) {
  webkit_web_context_prefetch_dns(webkit_web_view_get_context(view_.get()), host.c_str());
}

void PageView::eval(const std::string& script, const char* world) {
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, world, nullptr, nullptr,
                                      nullptr, nullptr);
}

void PageView::eval(const std::string& script, std::function<void(Result<>)> done) {
  // The task holds the view until it finishes, and WebKit finishes every evaluation (with an
  // error when the page or its process goes), so `done` is always called and freed.
  auto boxed = std::make_unique<std::function<void(Result<>)>>(std::move(done));
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      &PageView::on_evaluated, boxed.release());
}

void PageView::on_evaluated(GObject* view, GAsyncResult* result, gpointer done) {
  std::unique_ptr<std::function<void(Result<>)>> call(
      static_cast<std::function<void(Result<>)>*>(done));
  ErrorSlot failure;
  GObjectPtr<JSCValue> value = adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, failure.out()));
  if (!value) {
    (*call)(error(failure.message("script failed")));
    return;
  }
  (*call)({});
}

// load-changed reports the main frame only.
void PageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* v = static_cast<PageView*>(self);
  const char* uri = webkit_web_view_get_uri(v->view_.get());
  v->choose_compositing(uri);
  v->owner_.deliver_window_event(
      {v->label_, platform::WindowEventKind::PageCommitted, uri ? uri : ""});
}

void PageView::choose_compositing(const char* committed_uri) {
  const auto wanted = committed_uri && platform::is_local(owner_.local_scheme(), committed_uri)
                          ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                          : service_compositing_;
  WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
  if (webkit_settings_get_hardware_acceleration_policy(settings) != wanted) {
    webkit_settings_set_hardware_acceleration_policy(settings, wanted);
  }
}

void PageView::on_web_process_terminated(WebKitWebView* view,
                                         WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* v = static_cast<PageView*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  platform::WindowEvent event{v->label_, platform::WindowEventKind::WebProcessTerminated,
                              uri && *uri ? uri : v->last_load_, termination_reason(reason)};
  // Delivered from the loop, not from inside the engine's signal: the host answers with a load.
  GtkPlatform& owner = v->owner_;
  owner.run_on_ui([&owner, event = std::move(event)] { owner.deliver_window_event(event); });
}

}  // namespace orvan::gtk
