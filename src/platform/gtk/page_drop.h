// Files another program (a file manager) drops onto a page of a window that takes browser keys.
// WebKitGTK gives the page's drop event the files' addresses as text only, never the files. On
// a drop of local files onto a page the host lets receive them, the page's event is held, the
// files read here and handed to it (platform/page_files.h). A drag that starts inside the shell
// itself (a page dragging its own link to a local file) is never read: only the user's drop from
// another program counts.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/handle.h"
#include "platform/page_files.h"

namespace orvan::gtk {

class GtkPlatform;
class PageFileChannel;

class PageDrop {
 public:
  // `files` outlives this.
  PageDrop(GtkPlatform& owner, std::string label, WebKitWebView* view, PageFileChannel& files);
  ~PageDrop();
  PageDrop(const PageDrop&) = delete;
  PageDrop& operator=(const PageDrop&) = delete;

 private:
  struct Reading;

  static void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                               GtkSelectionData* data, guint, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static void on_info(GObject* file, GAsyncResult* result, gpointer reading);
  static void on_contents(GObject* file, GAsyncResult* result, gpointer reading);

  // Tells the page what the drag over it holds, once it is known.
  void show_offer();
  void take_offer();
  void dropped(std::vector<std::string> uris);
  // Reads the next file of `reading`, or hands them all to the page.
  static void go_on(std::unique_ptr<Reading> reading);
  void hand(Reading& reading);
  void report(platform::FileTransfer transfer) const;

  GtkPlatform& owner_;
  std::string label_;
  WebKitWebView* view_;  // outlives this
  PageFileChannel& files_;
  // What the drag over the page offers, as the engine asked for it while the pointer moved.
  GObjectPtr<GdkDragContext> offer_;
  std::vector<std::string> offered_uris_;
  // Dropped, the files not known yet.
  bool dropping_ = false;
  // The page was told of files dragged over it.
  bool shown_ = false;
  // Stops the reading of files when the window goes.
  GObjectPtr<GCancellable> cancellable_;
  std::shared_ptr<PageDrop*> self_ = std::make_shared<PageDrop*>(this);
};

}  // namespace orvan::gtk
