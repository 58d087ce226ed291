// A window's page channel: the content manager with the host object, the page script and the
// isolated-world message handlers; page calls handed to the host and their answers returned.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gtk/handle.h"

namespace orvan::gtk {

class GtkPlatform;

// The origin WebKit gives a document at `uri`, in the form `location.origin` shows ("null" for
// none).
std::string origin_of(const char* uri);

class PageChannel {
 public:
  // `page_script`: run at document start in the top frame after the host object; empty: none.
  PageChannel(GtkPlatform& owner, std::string label, const std::string& page_script);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // What the view is made with.
  WebKitUserContentManager* content() const { return content_.get(); }
  // The view whose page the calls come from; before it, none arrive.
  void serve(WebKitWebView* view) { view_ = view; }
  // Calls of an origin for which `ambiguous` says yes are refused: they may come from another
  // view that runs with this channel (a popup).
  void refuse_when(std::function<bool(std::string_view origin)> ambiguous) {
    ambiguous_ = std::move(ambiguous);
  }
  // For the documents the view makes from now on; the host's other scripts stay.
  void set_page_script(const std::string& page_script);
  // Another script of the host's isolated world, run at document start in the top frame.
  void add_host_script(std::string_view source);
  // A script of the isolated `world`, run at document start in every frame.
  void add_frame_script(std::string_view source, const char* world);
  // Answers the page call waiting under `id`, if it still waits. UI thread only.
  void settle(std::uint64_t id, bool ok, const std::string& text);

 private:
  void add_scripts(const std::string& page_script);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_text_field(WebKitUserContentManager*, JSCValue*, gpointer self);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);

  GtkPlatform& owner_;
  std::string label_;
  GObjectPtr<WebKitUserContentManager> content_;
  WebKitWebView* view_ = nullptr;
  std::function<bool(std::string_view)> ambiguous_;
  struct HostScript {
    std::string source;
    const char* world;
    WebKitUserContentInjectedFrames frames;
  };
  // The host's other scripts, kept to be added again with a new page script.
  std::vector<HostScript> host_scripts_;
  // Page calls waiting for their command, by number. WebKit's reply objects are touched only on
  // the UI thread (here): what travels with a command to a worker is the number alone, and a
  // call still waiting when the window goes is released with it.
  std::unordered_map<std::uint64_t,
                     Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>>
      waiting_;
};

}  // namespace orvan::gtk
