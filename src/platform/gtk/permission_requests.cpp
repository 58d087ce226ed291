/*
 * Turns a view's permission requests into numbered questions for the host and takes the answers
 * back to WebKit. A request is stored under its number before the host hears of it; the answer
 * goes to the owner with the window's label and that number, and settling takes the entry out.
 * Meanwhile commits of the main frame and messages from the frame script keep `frames_` current,
 * and each new question carries what it holds at that moment. Notifications only pass through to
 * the host, with nothing kept here.
 */
#include "platform/gtk/permission_requests.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_channel.h"

namespace orvan::gtk {
namespace {

using Kind = platform::PermissionKind;
using FeatureListPtr = Handle<WebKitFeatureList, webkit_feature_list_unref>;

}  // namespace

// The list is never empty: a type not tested for here comes back as Other, so the host is still
// asked about it.
std::vector<platform::PermissionKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // The sound of a shared screen comes with the screen.
    if (webkit_user_media_permission_is_for_display_device(media)) return {Kind::DisplayCapture};
    // One request can name both devices: a call for sound and picture gives {Microphone, Camera},
    // and the single answer then covers the two.
    std::vector<Kind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(Kind::Microphone);
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(Kind::Camera);
    if (kinds.empty()) kinds.push_back(Kind::Other);
    return kinds;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {Kind::Geolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {Kind::Notifications};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {Kind::ClipboardRead};
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {Kind::DeviceInfo};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {Kind::PointerLock};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return {Kind::MediaKeySystem};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return {Kind::WebsiteDataAccess};
  }
  return {Kind::Other};
}

void WaitingPermission::settle(bool allow) {
  if (!request_) return;
  // Moving the reference out first marks this as answered, so a second call, or the destructor's
  // settle(false), stops at the check above. The local one keeps the request alive during the
  // answer and releases it afterwards.
  GObjectPtr<WebKitPermissionRequest> request = std::move(request_);
  if (allow) {
    webkit_permission_request_allow(request.get());
  } else {
    webkit_permission_request_deny(request.get());
  }
}

void use_mock_capture_devices_if_asked(WebKitSettings* settings) {
  const char* asked = std::getenv("ORVAN_MOCK_CAPTURE_DEVICES");
  if (!asked || std::string_view(asked) != "1") return;
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  // WebKit gives its mock devices without asking unless told to ask.
  FeatureListPtr features(webkit_settings_get_all_features());
  // The feature is found by its identifier; where the list has none of that name, the loop changes
  // nothing.
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "MockCaptureDevicesPrompt") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
}

PagePermissions::PagePermissions(GtkPlatform& owner, std::string label, WebKitWebView* view,
                                 PageChannel& channel)
    : owner_(owner), label_(std::move(label)), view_(view), content_(channel.content()) {
  namespace frames = platform::frame_origins;
  g_signal_connect(view_, "permission-request", G_CALLBACK(&PagePermissions::on_permission_request),
                   this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(&PagePermissions::on_show_notification),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&PagePermissions::on_load_changed), this);
  // Connected before the handler is registered, so no message can arrive with nobody listening.
  // The signal's detail limits it to this handler's messages.
  g_signal_connect(content_,
                   (std::string("script-message-received::") + frames::kMessageHandler).c_str(),
                   G_CALLBACK(&PagePermissions::on_frame_report), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content_, frames::kMessageHandler, frames::kWorld);
  // The script runs in the same world the handler was registered in; in another world it would not
  // find the handler.
  channel.add_frame_script(frames::report_script(), frames::kWorld);
}

PagePermissions::~PagePermissions() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
}

// load-changed reports the main frame only. The new document's own frames report after its
// commit, over the same connection.
void PagePermissions::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static_cast<PagePermissions*>(self)->frames_.committed(origin_of(webkit_web_view_get_uri(view)));
}

void PagePermissions::on_frame_report(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                      gpointer self) {
  auto* p = static_cast<PagePermissions*>(self);
  JSCValue* value = message ? webkit_javascript_result_get_js_value(message) : nullptr;
  // A message that is no string still counts as a report, with an empty origin, instead of being
  // dropped.
  if (!value || !jsc_value_is_string(value)) {
    p->frames_.reported("");
    return;
  }
  GCharPtr origin(jsc_value_to_string(value));
  p->frames_.reported(origin ? origin.get() : "");
}

// Every request is answered: by the host through the number it carries, or denied when the
// window goes first (waiting_).
gboolean PagePermissions::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer self) {
  auto* p = static_cast<PagePermissions*>(self);
  const std::uint64_t id = p->owner_.next_reply_id();
  // Stored before the host is told, so that an answer given during the delivery below already
  // finds its entry.
  p->waiting_.emplace(id, WaitingPermission(request));
  const char* uri = webkit_web_view_get_uri(p->view_);
  platform::PermissionRequest asked{p->label_, uri ? uri : "", kinds_of(request),
                                    p->frames_.foreign()};
  // Holds the label and number, not `p`: an answer may come after this object is gone. The owner
  // is held by reference and must outlive it.
  auto answer = std::make_shared<platform::PermissionAnswer>(
      [&owner = p->owner_, label = p->label_, id](bool allow) {
        owner.settle_permission(label, id, allow);
      });
  p->owner_.deliver_permission_request(asked, std::move(answer));
  // TRUE although no answer may exist yet: the stored reference keeps the request open, while
  // FALSE would let WebKit's default handling deny it.
  return TRUE;
}

void PagePermissions::settle(std::uint64_t id, bool allow) {
  // Taken out before answering, so a repeated or unknown number yields an empty node and does
  // nothing.
  auto waiting = waiting_.extract(id);
  if (!waiting.empty()) waiting.mapped().settle(allow);
}

// WebKit shows a page's notification only after its permission was given; the host decides
// again at showing, through the desktop's notifications instead of WebKit's own.
gboolean PagePermissions::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                               gpointer self) {
  auto* p = static_cast<PagePermissions*>(self);
  const char* uri = webkit_web_view_get_uri(p->view_);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  p->owner_.deliver_page_notification(
      {p->label_, uri ? uri : "", title ? title : "", body ? body : ""});
  return TRUE;
}

}  // namespace orvan::gtk
