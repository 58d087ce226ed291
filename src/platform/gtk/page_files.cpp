/*
 * Tells a host script in the page that a paste or drop is coming, hears whether the page held the
 * event, and passes files and text over as one payload. expect() stores the caller's answer under
 * a fresh number, and on_message() runs it when the page posts that number back. hand() sends
 * files under such a number, and on_handed() turns the script's result into the outcome. Requests
 * go out through call() asynchronously, so nothing here blocks on the page.
 */
#include "platform/gtk/page_files.h"

#include <cmath>
#include <memory>
#include <utility>

#include "platform/gtk/handle.h"
#include "platform/gtk/page_channel.h"
#include "platform/page_call.h"

namespace orvan::gtk {
namespace {

namespace page_files = platform::page_files;

using Done = std::function<void(std::string)>;

void call(WebKitWebView* view, std::string_view body, GVariant* arguments,
          GAsyncReadyCallback ready, gpointer data) {
  // The length -1 below makes WebKit read up to a terminating NUL, which a string_view does not
  // promise.
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(view, text.c_str(), -1, arguments,
                                                 platform::page_call::kHostWorld, nullptr, nullptr,
                                                 ready, data);
}

// The task holds the view until it finishes, and WebKit finishes every call (with an error when
// the page or its process goes): `done` is always called and freed.
void on_handed(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  ErrorSlot failure;
  GObjectPtr<JSCValue> value = adopt(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, failure.out()));
  std::string outcome = "none";
  // A null value (the call failed) or a result that is not a string leaves the outcome at "none".
  if (value && jsc_value_is_string(value.get())) {
    GCharPtr text(jsc_value_to_string(value.get()));
    if (text) outcome = text.get();
  }
  (*done)(std::move(outcome));
}

std::string signal_name() {
  return std::string("script-message-received::") + page_files::kMessageHandler;
}

}  // namespace

PageFileChannel::PageFileChannel(PageChannel& channel, WebKitWebView* view)
    : content_(channel.content()), view_(view) {
  channel.add_host_script(page_files::page_script());
  // Connected before the handler is registered, so that no message can arrive without a listener.
  g_signal_connect(content_, signal_name().c_str(), G_CALLBACK(&PageFileChannel::on_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content_, page_files::kMessageHandler, platform::page_call::kHostWorld);
}

PageFileChannel::~PageFileChannel() {
  // The handler carries a raw `this`, so it must be gone before the object is.
  g_signal_handlers_disconnect_by_data(content_, this);
}

std::uint64_t PageFileChannel::expect(platform::Transfer kind,
                                      std::function<void(bool held)> answer) {
  // Numbers start at 1: zero has no sign, and the sign carries the page's answer.
  const std::uint64_t id = ++last_id_;
  // The page's script forgets an earlier one too.
  waiting_.clear();
  waiting_.emplace(id, std::move(answer));
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "kind", "s",
                        kind == platform::Transfer::Paste ? "paste" : "drop");
  g_variant_dict_insert(&arguments, "id", "x", static_cast<gint64>(id));
  call(view_, page_files::expect_body(), g_variant_dict_end(&arguments), nullptr, nullptr);
  return id;
}

// Only a number of a paste or drop still waiting counts: anything else the page's process
// posts is dropped.
void PageFileChannel::on_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                 gpointer self) {
  auto* c = static_cast<PageFileChannel*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_number(value)) return;
  const double number = jsc_value_to_double(value);
  const double id = std::fabs(number);
  // Written as a negated range so that NaN fails too, and checked before the cast to an integer.
  // With last_id_ at 3, -3 passes as 3, while 0, 2.5 and 4 are dropped.
  if (!(id >= 1 && id <= static_cast<double>(c->last_id_)) || id != std::floor(id)) return;
  // Taken out of the map before it runs, so a repeated message finds nothing and the answer may
  // itself call expect(), which clears the map.
  auto waiting = c->waiting_.extract(static_cast<std::uint64_t>(id));
  if (waiting.empty()) return;
  // Positive means held, negative not held: 3 answers true, -3 false.
  waiting.mapped()(number > 0);
}

void PageFileChannel::dragging(std::span<const std::string> mime_types) {
  const std::string types = page_files::dragged_types(mime_types);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "types", "s", types.c_str());
  call(view_, page_files::dragging_body(), g_variant_dict_end(&arguments), nullptr, nullptr);
}

void PageFileChannel::hand(std::uint64_t id, std::span<const platform::PageFile> files,
                           std::string_view text, std::function<void(std::string outcome)> done) {
  const std::string payload = page_files::hand_payload(id, files, text);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
  // Ownership of the heap copy of `done` passes to on_handed, which frees it.
  call(view_, page_files::hand_body(), g_variant_dict_end(&arguments), &on_handed,
       std::make_unique<Done>(std::move(done)).release());
}

std::vector<platform::FileSummary> summaries(std::span<const platform::PageFile> files) {
  std::vector<platform::FileSummary> out;
  // Takes the size only; the bytes are not copied.
  for (const auto& file : files) out.push_back({file.name, file.type, file.bytes.size()});
  return out;
}

}  // namespace orvan::gtk
