// A file manager's drag for the end-to-end tests: a small GTK window titled
// "Orvan sürükleme kaynağı" that offers the given files as `text/uri-list`, as a file manager
// does, and starts a drag when the first button is pressed on it and the pointer moves. XTest
// alone cannot make a drag: the source has to start it; the test then moves the pointer over
// the target and releases the button.
//
//   drag-source FILE…
//
// Prints one JSON line per event: {"event":"ready"} once the window is shown, "begin" when the
// drag starts, {"event":"data","target":…} when the target asks for the files, "end" when the
// drag ends and {"event":"failed","result":N} (GtkDragResult) when it was not taken.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using TextPtr = std::unique_ptr<gchar, decltype(&g_free)>;

struct Source {
  std::vector<std::string> uris;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_begin(GtkWidget*, GdkDragContext*, gpointer) {
  say(R"({"event":"begin"})");
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
  const auto* source = static_cast<Source*>(self);
  std::vector<const gchar*> uris;
  for (const auto& uri : source->uris) uris.push_back(uri.c_str());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris.data()));
  TextPtr target(gdk_atom_name(gtk_selection_data_get_target(data)), g_free);
  say(std::string(R"({"event":"data","target":")") + target.get() + "\"}");
}

void on_end(GtkWidget*, GdkDragContext*, gpointer) {
  say(R"({"event":"end"})");
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  say(R"({"event":"failed","result":)" + std::to_string(static_cast<int>(result)) + "}");
  return FALSE;
}

void on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  say(R"({"event":"ready"})");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: drag-source FILE…\n");
    return 2;
  }
  Source source;
  for (int i = 1; i < argc; ++i) {
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    TextPtr uri(g_file_get_uri(file), g_free);
    g_object_unref(file);
    source.uris.emplace_back(uri.get());
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Orvan sürükleme kaynağı");
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);

  // The whole window is the file's icon: a press anywhere on it may start the drag.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("dosya"));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), nullptr);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), &source);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
