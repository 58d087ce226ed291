/*
 * Turns a drag of local files over a web view into files handed to its page, through three GTK
 * signal handlers and a chain of asynchronous reads. Data received during the drag is kept as the
 * offer, and its types are shown to the page. The drop then consumes that offer or, if its data
 * has not come yet, leaves a mark so that the next data received does. From there one heap object
 * carries the drop's state from callback to callback, with a single owner at a time, and reaches
 * the PageDrop through a weak pointer because the window may go in between.
 */
#include "platform/gtk/page_drop.h"

#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_files.h"

namespace orvan::gtk {
namespace {

namespace page_files = platform::page_files;

// What on_info() and shown_name() read from the file info; an attribute missing here would not be
// filled in. The fast content type is guessed from the name, without opening the file.
constexpr const char* kInfoAttributes = G_FILE_ATTRIBUTE_STANDARD_TYPE
    "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
    "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE;

// The MIME type a browser gives a file of `content_type` (guessed from its name); none for what
// it does not know.
std::string mime_type_of(const char* content_type) {
  if (!content_type || g_content_type_is_unknown(content_type)) return {};
  GCharPtr mime(g_content_type_get_mime_type(content_type));
  return mime ? std::string(mime.get()) : std::string();
}

// The file's name as the user sees it, in UTF-8.
std::string shown_name(GFile* file, GFileInfo* info) {
  // `info` may be null, when the query failed or none was made; the name then comes from the path,
  // converted for display because file names need not be UTF-8.
  if (const char* shown = info ? g_file_info_get_display_name(info) : nullptr) return shown;
  GCharPtr basename(g_file_get_basename(file));
  GCharPtr shown(g_filename_display_name(basename ? basename.get() : ""));
  return shown.get();
}

}  // namespace

// The files of one drop, read one after the other.
struct PageDrop::Reading {
  // Empty once the PageDrop is gone: lock it before each use.
  std::weak_ptr<PageDrop*> drop;
  GObjectPtr<GCancellable> cancellable;
  std::uint64_t id;
  std::string page_url;
  std::vector<GObjectPtr<GFile>> files;
  // Index of the next file to query. on_info() moves it on before any outcome is decided, so a
  // refused file cannot be tried again.
  std::size_t next = 0;
  std::string name;  // of the file being read
  std::string type;
  std::vector<platform::PageFile> read;
  platform::FileTransfer report;
};

PageDrop::PageDrop(GtkPlatform& owner, std::string label, WebKitWebView* view,
                   PageFileChannel& files)
    : owner_(owner),
      label_(std::move(label)),
      view_(view),
      files_(files),
      cancellable_(adopt(g_cancellable_new())) {
  // Before the engine's own handlers, which carry the drop out.
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(&PageDrop::on_data_received), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&PageDrop::on_drop), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(&PageDrop::on_leave), this);
}

PageDrop::~PageDrop() {
  g_signal_handlers_disconnect_by_data(view_, this);
  // Reads under way still call back after this, with a cancelled error; the callback then frees
  // its Reading and stops.
  g_cancellable_cancel(cancellable_.get());
}

void PageDrop::on_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                GtkSelectionData* data, guint, guint, gpointer self) {
  auto* d = static_cast<PageDrop*>(self);
  // Dragged inside the shell: a page's own element, never a file of the user's.
  if (gtk_drag_get_source_widget(context)) return;
  GCharPtr target(gdk_atom_name(gtk_selection_data_get_target(data)));
  if (!target || std::string_view(target.get()) != "text/uri-list") return;
  // Dropped before the engine had asked for the files: it asks now and carries the drop out
  // after this.
  const bool dropped = std::exchange(d->dropping_, false) && d->offer_.get() == context;
  // Holding a reference keeps the context's address from being reused, so the pointer comparison
  // in on_drop() cannot match a later drag by chance.
  d->offer_ = retain(context);
  d->offered_uris_.clear();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) d->offered_uris_.emplace_back(*uri);
    g_strfreev(uris);
  }
  if (dropped) {
    d->take_offer();
  } else {
    d->show_offer();
  }
}

// Also just before a drop.
void PageDrop::on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* d = static_cast<PageDrop*>(self);
  // The offer itself stays, since a drop may follow at once and on_drop() needs it. Clearing the
  // flag makes a second leave silent.
  if (std::exchange(d->shown_, false)) d->files_.dragging({});
}

void PageDrop::show_offer() {
  const char* uri = webkit_web_view_get_uri(view_);
  const auto& handlers = owner_.page_file_handlers();
  // Without a handler nothing may be received; dropped() asks again, as the page may have changed
  // by then.
  if (!handlers.may_receive || !handlers.may_receive(label_, uri ? uri : "")) return;
  std::vector<std::string> types;
  for (const auto& offered : offered_uris_) {
    if (types.size() == page_files::kMaxDroppedFiles) break;
    GObjectPtr<GFile> file = adopt(g_file_new_for_uri(offered.c_str()));
    if (!g_file_is_native(file.get())) continue;
    // From the name alone, as browsers tell it before the drop.
    GCharPtr name(g_file_get_basename(file.get()));
    GCharPtr content_type(g_content_type_guess(name ? name.get() : nullptr, nullptr, 0, nullptr));
    // An unknown type goes in as an empty string, so the page still learns of that file: a known
    // and an unknown one give two entries.
    types.push_back(mime_type_of(content_type.get()));
  }
  if (types.empty()) return;
  shown_ = true;
  files_.dragging(types);
}

gboolean PageDrop::on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self) {
  auto* d = static_cast<PageDrop*>(self);
  // If the addresses came during the drag, the files are taken now. Otherwise an outside drag is
  // remembered, and on_data_received() completes it when the same context delivers. A drag from
  // inside the shell matches neither branch.
  if (d->offer_.get() == context) {
    d->take_offer();
  } else if (!gtk_drag_get_source_widget(context)) {
    d->offer_ = retain(context);
    d->offered_uris_.clear();
    d->dropping_ = true;
  }
  return FALSE;  // the engine carries the drop out; the page's event waits for the files
}

void PageDrop::take_offer() {
  // Forgetting the context first means the same offer cannot be taken twice.
  offer_.reset();
  dropped(std::exchange(offered_uris_, {}));
}

void PageDrop::dropped(std::vector<std::string> uris) {
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string page_url = uri ? uri : "";
  const auto& handlers = owner_.page_file_handlers();
  if (!handlers.may_receive || !handlers.may_receive(label_, page_url)) return;
  auto reading = std::make_unique<Reading>();
  reading->drop = self_;
  reading->cancellable = retain(cancellable_.get());
  reading->page_url = page_url;
  reading->report = {label_, page_url, platform::Transfer::Drop};
  for (const auto& dropped_uri : uris) {
    GObjectPtr<GFile> file = adopt(g_file_new_for_uri(dropped_uri.c_str()));
    // Only the user's own files, not what another program reaches over the network.
    if (!g_file_is_native(file.get())) continue;
    // Only native files count towards the limit. With two more than kMaxDroppedFiles, the first
    // kMaxDroppedFiles are read and the last two are reported as TooMany.
    if (reading->files.size() == page_files::kMaxDroppedFiles) {
      reading->report.refused.push_back(
          {shown_name(file.get(), nullptr), platform::Refusal::TooMany});
      continue;
    }
    reading->files.push_back(std::move(file));
  }
  if (reading->files.empty() && reading->report.refused.empty()) return;
  // Nothing is read for a page that takes no drop.
  auto waiting = std::make_shared<std::unique_ptr<Reading>>(std::move(reading));
  // The shared pointer around the unique one lets the callback be copied, which a captured
  // unique_ptr would forbid. The id is known only when expect() returns, so it is stored through
  // this reference.
  Reading& read = **waiting;
  read.id = files_.expect(platform::Transfer::Drop, [waiting](bool held) {
    std::unique_ptr<Reading> taken = std::move(*waiting);
    if (held) {
      go_on(std::move(taken));
    } else if (const auto alive = taken->drop.lock()) {
      (*alive)->report(std::move(taken->report));
    }
  });
}

// Two files run as go_on, on_info, on_contents, twice over, with `next` going 0, 1, 2; the third
// go_on finds 2 == 2 and hands them over. A refused file skips the steps left for it. release()
// passes ownership to the pending call, and the callback must take it back first thing or the
// Reading leaks.
void PageDrop::go_on(std::unique_ptr<Reading> reading) {
  if (reading->next == reading->files.size()) {
    if (const auto drop = reading->drop.lock()) (*drop)->hand(*reading);
    return;
  }
  GFile* file = reading->files[reading->next].get();
  GCancellable* cancellable = reading->cancellable.get();
  g_file_query_info_async(file, kInfoAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                          cancellable, &PageDrop::on_info, reading.release());
}

void PageDrop::on_info(GObject* file, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  ErrorSlot failure;
  GObjectPtr<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(file), result, failure.out()));
  // Cancelling happens only in the destructor, so there is nobody left to report to.
  if (failure.cancelled()) return;
  reading->name = shown_name(G_FILE(file), info.get());
  ++reading->next;
  // Folders and devices are refused like files whose query failed. The query follows symbolic
  // links, so a link to a regular file passes.
  if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) {
    reading->report.refused.push_back({reading->name, platform::Refusal::Unreadable});
    go_on(std::move(reading));
    return;
  }
  // Checked before loading, so that a file already known to be too large is not brought into
  // memory.
  if (auto why = page_files::check_file_size(g_file_info_get_size(info.get()))) {
    reading->report.refused.push_back({reading->name, *why});
    go_on(std::move(reading));
    return;
  }
  reading->type = mime_type_of(
      g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE));
  GCancellable* cancellable = reading->cancellable.get();
  g_file_load_contents_async(G_FILE(file), cancellable, &PageDrop::on_contents, reading.release());
}

void PageDrop::on_contents(GObject* file, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  ErrorSlot failure;
  gchar* contents = nullptr;
  gsize length = 0;
  const bool loaded =
      g_file_load_contents_finish(G_FILE(file), result, &contents, &length, nullptr, failure.out());
  // Takes over the buffer before any return, so that each path below frees it.
  GCharPtr owned(contents);
  if (failure.cancelled()) return;
  if (!loaded) {
    reading->report.refused.push_back({reading->name, platform::Refusal::Unreadable});
  } else if (auto why = page_files::check_file_size(length)) {
    // Grown since it was looked at.
    reading->report.refused.push_back({reading->name, *why});
  } else {
    // The explicit length keeps zero bytes inside binary files.
    reading->read.push_back({reading->name, reading->type, std::string(contents, length)});
  }
  go_on(std::move(reading));
}

void PageDrop::hand(Reading& reading) {
  platform::FileTransfer transfer = std::move(reading.report);
  // Another page by now: what was held went with the page it was held in.
  const char* uri = webkit_web_view_get_uri(view_);
  // The address is the one noted at the drop. After a navigation the report goes out without
  // `given`, so the host still learns which files were refused.
  if (reading.page_url != (uri ? uri : "")) {
    report(std::move(transfer));
    return;
  }
  // Filled in ahead of the answer, because the callback outlives `reading` and keeps only these
  // summaries; it clears them again unless the files were given.
  transfer.given = summaries(reading.read);
  files_.hand(reading.id, reading.read, {},
              [drop = reading.drop, transfer = std::move(transfer)](std::string outcome) mutable {
                const auto alive = drop.lock();
                if (!alive) return;
                // "given" keeps the list and counts as received, "empty" counts as received with
                // no files, and any other outcome is neither.
                transfer.received = outcome == "given" || outcome == "empty";
                if (outcome != "given") transfer.given.clear();
                (*alive)->report(std::move(transfer));
              });
}

void PageDrop::report(platform::FileTransfer transfer) const {
  // The handler is optional; without one the report is dropped.
  if (const auto& handed = owner_.page_file_handlers().handed) handed(transfer);
}

}  // namespace orvan::gtk
