#include "platform/gtk/page_channel.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/page_call.h"

namespace orvan::gtk {
namespace {

namespace page_call = platform::page_call;

using SecurityOriginPtr = Handle<WebKitSecurityOrigin, webkit_security_origin_unref>;
using UserScriptPtr = Handle<WebKitUserScript, webkit_user_script_unref>;

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world,
                WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME) {
  const std::string text(source);
  UserScriptPtr script(
      world
          ? webkit_user_script_new_for_world(text.c_str(), frames,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(text.c_str(), frames,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// WebKit names no frame with a print request, and the host answers for the top document: a
// frame of another origin would print in its name, in a loop if it likes. Below the top frame
// print() and execCommand("print") do nothing, fixed before the frame's own scripts run. What
// the check uses is taken now: the frame's scripts may change the builtins afterwards.
constexpr std::string_view kFramesDoNotPrint = R"js((function () {
  if (window === window.top) return;
  var apply = Reflect.apply;
  var lower = String.prototype.toLowerCase;
  var text = String;
  var define = Object.defineProperty;
  var original = Document.prototype.execCommand;
  define(window, "print", { value: function print() {}, writable: false, configurable: false });
  define(Document.prototype, "execCommand", {
    value: function execCommand(command, showUI, value) {
      var name = text(command);
      if (apply(lower, name, []) === "print") return false;
      return apply(original, this, [name, showUI, value]);
    },
    writable: false,
    configurable: false,
  });
})();
)js";

void add_frames_script(WebKitUserContentManager* content) {
  const std::string text(kFramesDoNotPrint);
  UserScriptPtr script(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                              nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

std::string origin_of(const char* uri) {
  if (!uri) return "null";
  SecurityOriginPtr origin(webkit_security_origin_new_for_uri(uri));
  if (!origin) return "null";
  GCharPtr text(webkit_security_origin_to_string(origin.get()));
  return text ? std::string(text.get()) : "null";
}

PageChannel::PageChannel(GtkPlatform& owner, std::string label, const std::string& page_script)
    : owner_(owner), label_(std::move(label)), content_(adopt(webkit_user_content_manager_new())) {
  WebKitUserContentManager* content = content_.get();
  // The channel lives in an isolated world, so that neither the page's scripts
  // nor its sub-frames can post to it; only the top frame gets it.
  g_signal_connect(
      content,
      (std::string("script-message-with-reply-received::") + page_call::kMessageHandler).c_str(),
      G_CALLBACK(&PageChannel::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, page_call::kMessageHandler, page_call::kHostWorld);
  g_signal_connect(
      content, (std::string("script-message-received::") + page_call::kTextFieldHandler).c_str(),
      G_CALLBACK(&PageChannel::on_text_field), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, page_call::kTextFieldHandler, page_call::kHostWorld);
  add_scripts(page_script);
}

void PageChannel::add_scripts(const std::string& page_script) {
  WebKitUserContentManager* content = content_.get();
  add_frames_script(content);
  add_script(content, page_call::host_channel_script(), page_call::kHostWorld);
  add_script(content, page_call::host_object_script(), nullptr);
  if (!page_script.empty()) add_script(content, page_script, nullptr);
}

void PageChannel::set_page_script(const std::string& page_script) {
  // The host object comes first in every document: all go and come back in their order.
  webkit_user_content_manager_remove_all_scripts(content_.get());
  add_scripts(page_script);
  for (const auto& script : host_scripts_) {
    add_script(content_.get(), script.source, script.world, script.frames);
  }
}

void PageChannel::add_host_script(std::string_view source) {
  host_scripts_.push_back(
      {std::string(source), page_call::kHostWorld, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME});
  add_script(content_.get(), source, page_call::kHostWorld);
}

void PageChannel::add_frame_script(std::string_view source, const char* world) {
  host_scripts_.push_back({std::string(source), world, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES});
  add_script(content_.get(), source, world, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
}

PageChannel::~PageChannel() {
  // Late messages from a view that is going away must not reach this object.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

gboolean PageChannel::on_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageChannel*>(self)->handle_message(value, reply);
  return TRUE;
}

void PageChannel::on_text_field(WebKitUserContentManager*, JSCValue*, gpointer self) {
  static_cast<PageChannel*>(self)->owner_.text_field_focused();
}

void PageChannel::settle(std::uint64_t id, bool ok, const std::string& text) {
  auto waiting = waiting_.extract(id);
  if (waiting.empty()) return;
  webkit_script_message_reply_return_error_message(waiting.mapped().get(),
                                                   page_call::framed_answer(ok, text).c_str());
}

void PageChannel::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  const std::uint64_t id = owner_.next_reply_id();
  waiting_.emplace(id, webkit_script_message_reply_ref(reply));
  // Only the number goes with the command, never WebKit's reply or a JavaScript context: the
  // answer may come from any thread, at any time later.
  auto answer = std::make_shared<page_call::Reply>(
      [&owner = owner_, label = label_, id](bool ok, std::string text) {
        owner.settle_reply(label, id, ok, std::move(text));
      });
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    // The string's length is known without copying its text: a message far too large is
    // refused before anything reads it.
    GObjectPtr<JSCValue> length = adopt(jsc_value_object_get_property(value, "length"));
    if (!length || !jsc_value_is_number(length.get())) {
      answer->reject("invalid message");
      return;
    }
    if (page_call::certainly_too_large(jsc_value_to_double(length.get()))) {
      answer->reject(page_call::too_large_text());
      return;
    }
    GCharPtr chars(jsc_value_to_string(value));
    if (chars) text = chars.get();
  }
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  const std::string origin = origin_of(uri);
  auto call = page_call::accept(text, label_, uri ? uri : "", origin);
  if (!call) {
    answer->reject(call.error());
    return;
  }
  if (ambiguous_ && ambiguous_(origin)) {
    answer->reject("a popup shows this origin");
    return;
  }
  owner_.deliver_invocation(*call, std::move(answer));
}

}  // namespace orvan::gtk
