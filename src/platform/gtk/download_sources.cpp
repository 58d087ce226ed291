/*
 * Counts the user's presses in a view and remembers which addresses answered its frames, so that a
 * later download can be matched to a frame. The signal handlers only observe and always let the
 * engine go on; take_frame_answer then uses up what they stored.
 */
#include "platform/gtk/download_sources.h"

#include <algorithm>

namespace orvan::gtk {
namespace {

// Counts addresses, not answers: an answer with both a request and a response address takes two
// places, so 16 such answers fill it.
constexpr std::size_t kKeptAnswers = 32;

}  // namespace

DownloadSources::DownloadSources(WebKitWebView* view) : view_(view) {
  // Before the page sees them; a page cannot make these events.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&DownloadSources::on_press), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(&DownloadSources::on_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&DownloadSources::on_decide_policy), this);
}

DownloadSources::~DownloadSources() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

// FALSE passes the event on, so the page still gets it.
gboolean DownloadSources::on_press(GtkWidget*, GdkEvent*, gpointer self) {
  ++static_cast<DownloadSources*>(self)->user_inputs_;
  return FALSE;
}

gboolean DownloadSources::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // The page's own navigation is not a frame's answer and must not be remembered as one.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
    return FALSE;
  }
  auto* s = static_cast<DownloadSources*>(self);
  // Every frame's answer, whether it becomes a download or not: the engine decides that after
  // us. Only a download asks about them.
  for (const char* uri :
       {webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision)),
        webkit_uri_response_get_uri(
            webkit_response_policy_decision_get_response(response_decision))}) {
    if (!uri || !*uri) continue;
    s->frame_answers_.emplace_back(uri);
    if (s->frame_answers_.size() > kKeptAnswers) s->frame_answers_.pop_front();
  }
  return FALSE;
}

// Either address is enough for a match. Where both are the same, on_decide_policy stored it twice,
// and the two passes here remove both copies.
bool DownloadSources::take_frame_answer(const std::string& request_uri,
                                        const std::string& response_uri) {
  bool found = false;
  for (const std::string& uri : {request_uri, response_uri}) {
    if (uri.empty()) continue;
    auto it = std::find(frame_answers_.begin(), frame_answers_.end(), uri);
    if (it == frame_answers_.end()) continue;
    frame_answers_.erase(it);
    found = true;
  }
  return found;
}

}  // namespace orvan::gtk
