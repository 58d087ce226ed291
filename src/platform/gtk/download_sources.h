// What a view knows of where its downloads come from, which WebKit does not say with the
// download itself: the user's key and button presses it has had, and the answers the engine
// turned into a download for one of its frames rather than for the page (a frame's
// navigation to an attachment). WebKit names no frame for a download link, a file a script
// saves or a page's own navigation: those count as the page's.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <string>

namespace orvan::gtk {

class DownloadSources {
 public:
  explicit DownloadSources(WebKitWebView* view);
  ~DownloadSources();
  DownloadSources(const DownloadSources&) = delete;
  DownloadSources& operator=(const DownloadSources&) = delete;

  std::uint64_t user_inputs() const { return user_inputs_; }
  // Whether the download of `request_uri` (answered from `response_uri`) is a frame's; each
  // frame's answer is told once.
  bool take_frame_answer(const std::string& request_uri, const std::string& response_uri);

 private:
  static gboolean on_press(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WebKitWebView* view_;
  std::uint64_t user_inputs_ = 0;
  // The addresses of the latest frames' answers, requested and answering; a few are plenty.
  std::deque<std::string> frame_answers_;
};

}  // namespace orvan::gtk
