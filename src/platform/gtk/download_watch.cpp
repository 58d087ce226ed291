/*
 * Follows each download of a web context from its start to its end and lets the host decide where
 * it lands. Every download gets an id and an entry holding a reference; the engine's signals are
 * led back to that entry, and the host knows only the id. The destination is asked for once, may
 * be answered at once or much later, and until then no progress or end is reported. An entry
 * leaves the map when the download is refused, fails or finishes, and whatever arrives for its id
 * afterwards finds nothing.
 */
#include "platform/gtk/download_watch.h"

#include <glib/gstdio.h>

namespace orvan::gtk {
namespace {

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<DownloadWatch*>(self)->started(download);
}

gboolean on_decide(WebKitDownload* download, gchar* suggested_name, gpointer self) {
  return static_cast<DownloadWatch*>(self)->decide(download, suggested_name);
}

void on_received(WebKitDownload* download, guint64, gpointer self) {
  static_cast<DownloadWatch*>(self)->received(download);
}

void on_failed(WebKitDownload* download, GError* error, gpointer self) {
  static_cast<DownloadWatch*>(self)->failed(download, error);
}

void on_finished(WebKitDownload* download, gpointer self) {
  static_cast<DownloadWatch*>(self)->finished(download);
}

// The engine gives 0 when the length is not known, so 0 becomes no value rather than a size; an
// empty file looks the same.
std::optional<std::uint64_t> content_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  if (length == 0) return std::nullopt;
  return length;
}

}  // namespace

DownloadWatch::DownloadWatch(WebKitWebContext* context, Describe describe)
    : context_(context), describe_(std::move(describe)) {
  started_handler_ = g_signal_connect(context_, "download-started", G_CALLBACK(&on_started), this);
}

DownloadWatch::~DownloadWatch() {
  if (started_handler_) g_signal_handler_disconnect(context_, started_handler_);
  // What is still running ends with the shell; its partial file goes with it.
  for (auto& [id, entry] : entries_) {
    // Disconnected before the cancel below, whose signals would otherwise call back into this
    // object and erase entries while the loop walks them.
    g_signal_handlers_disconnect_by_data(entry.download.get(), this);
    if (!entry.decided) continue;
    webkit_download_cancel(entry.download.get());
    // Without an answer no destination was set from here, so there is no file to remove.
    if (!entry.answered) continue;
    if (const char* uri = webkit_download_get_destination(entry.download.get())) {
      GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
      if (path) g_unlink(path.get());
    }
  }
}

// Comparing bare pointers works because each entry holds a reference: no other download can get
// the same address while the entry exists.
std::optional<std::uint64_t> DownloadWatch::id_of(WebKitDownload* download) const {
  for (const auto& [id, entry] : entries_) {
    if (entry.download.get() == download) return id;
  }
  return std::nullopt;
}

void DownloadWatch::started(WebKitDownload* download) {
  const std::uint64_t id = ++last_id_;
  entries_.emplace(id, Entry{retain(download)});
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide), this);
  g_signal_connect(download, "received-data", G_CALLBACK(&on_received), this);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), this);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), this);
}

// Returning true tells the engine that the destination is being handled, even though it may be set
// only later; false, for a download that is not tracked, leaves it to the engine.
bool DownloadWatch::decide(WebKitDownload* download, const char* suggested_name) {
  const auto id = id_of(download);
  if (!id) return false;
  platform::DownloadOffer offer;
  offer.id = *id;
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) offer.url = uri;
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
      if (const char* referrer = soup_message_headers_get_one(headers, "Referer")) {
        offer.referrer = referrer;
      }
    }
  }
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    if (const char* page = webkit_web_view_get_uri(view)) offer.page = page;
    // Called before the name and size are filled in, so those two always come from the engine's
    // own report.
    describe_(view, download, offer);
  }
  offer.suggested_name = suggested_name ? suggested_name : "";
  offer.size = content_length(download);
  // Set before the host is called, because the host may answer within that call, and a refusal
  // then erases this entry.
  entries_.at(*id).decided = true;
  if (!events_.decide) {
    answered(*id, std::nullopt);
    return true;
  }
  // The download waits until the host answers, now or after asking the user.
  events_.decide(offer, [this, alive = std::weak_ptr<const bool>(alive_),
                         id = *id](std::optional<std::filesystem::path> file) {
    // The host may keep this callback longer than the watch or the download lives: the weak
    // pointer covers the first case, and looking up the id instead of holding a pointer covers the
    // second.
    if (alive.lock()) answered(id, std::move(file));
  });
  return true;
}

// Takes the host's answer: a file starts the writing, none cancels the download. A second answer
// for the same id changes nothing.
void DownloadWatch::answered(std::uint64_t id, std::optional<std::filesystem::path> file) {
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.answered) {
    // It ended while the host was deciding: the host hears so once it has taken it on.
    if (file && it == entries_.end() && events_.ended) {
      events_.ended(id, orvan::error("indirme bitti"), true);
    }
    return;
  }
  WebKitDownload* download = it->second.download.get();
  // Empty in two cases: the host refused, or the path cannot be made a URI, as with a relative one
  // like "a.pdf". Only the second is reported as ended below, since the host then expects a
  // download.
  GCharPtr uri(file ? g_filename_to_uri(file->c_str(), nullptr, nullptr) : nullptr);
  if (!uri) {
    // Refused: the file is not written anywhere, not even where WebKit would put it by default.
    g_signal_handlers_disconnect_by_data(download, this);
    // The entry is moved out first so that its reference keeps the download alive through the
    // cancel, after the map has let go of it.
    auto entry = std::move(it->second);
    entries_.erase(it);
    webkit_download_cancel(entry.download.get());
    if (file && events_.ended) events_.ended(id, orvan::error("adres yok"), true);
    return;
  }
  it->second.answered = true;
  // With overwriting off, a file that already exists at the destination makes the download fail
  // instead of being replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
}

// Data can arrive while the host is still deciding; it is not reported until a file has been
// accepted.
void DownloadWatch::received(WebKitDownload* download) {
  const auto id = id_of(download);
  if (!id || !entries_.at(*id).answered || !events_.progress) return;
  events_.progress(*id, webkit_download_get_received_data_length(download),
                   content_length(download));
}

// The common end for failure and success. If the host has not answered yet, it is told nothing
// here; should it still accept a file later, answered finds no entry and reports the end then.
void DownloadWatch::end(std::uint64_t id, Result<> outcome, bool cancelled) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  g_signal_handlers_disconnect_by_data(it->second.download.get(), this);
  const bool answered = it->second.answered;
  // The handlers hold no reference of their own: drop ours only after the last use.
  auto entry = std::move(it->second);
  entries_.erase(it);
  // Comes last, with the entry already gone, so a host that calls cancel from its handler finds
  // nothing to act on.
  if (answered && events_.ended) events_.ended(id, std::move(outcome), cancelled);
}

void DownloadWatch::failed(WebKitDownload* download, const GError* error) {
  const auto id = id_of(download);
  if (!id) return;
  // Kept apart from the message so that the host can tell a deliberate stop from a real failure.
  const bool cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  end(*id, orvan::error(error && error->message ? error->message : "indirilemedi"), cancelled);
}

void DownloadWatch::finished(WebKitDownload* download) {
  // After a failure the engine reports the end too; that one was told already.
  if (const auto id = id_of(download)) end(*id, {}, false);
}

// Only asks the engine to stop; the entry stays until the failure signal arrives and goes through
// end. An unknown or finished id is ignored.
void DownloadWatch::cancel(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it != entries_.end()) webkit_download_cancel(it->second.download.get());
}

}  // namespace orvan::gtk
