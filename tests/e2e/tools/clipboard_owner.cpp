// An image editor's copy for the end-to-end tests: puts a picture and a text on the CLIPBOARD
// as a GTK program does (the picture as image/png, the text in the toolkit's text targets) and
// serves them until another program takes the clipboard or it is stopped.
//
//   clipboard-owner PICTURE.png TEXT
//
// Prints {"event":"ready"} once it owns the clipboard, then one {"event":"asked","target":…}
// line per request it answers.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using TextPtr = std::unique_ptr<gchar, decltype(&g_free)>;

enum Target : guint { kPicture, kText };

struct Offer {
  std::string picture;
  std::string text;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer self) {
  const auto* offer = static_cast<Offer*>(self);
  TextPtr target(gdk_atom_name(gtk_selection_data_get_target(data)), g_free);
  say(std::string(R"({"event":"asked","target":")") + target.get() + "\"}");
  if (info == kPicture) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(offer->picture.data()),
                           static_cast<gint>(offer->picture.size()));
  } else {
    gtk_selection_data_set_text(data, offer->text.c_str(), -1);
  }
}

void on_clear(GtkClipboard*, gpointer) {
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: clipboard-owner PICTURE.png TEXT\n");
    return 2;
  }
  Offer offer;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &contents, &length, nullptr)) {
    std::fprintf(stderr, "clipboard-owner: cannot read %s\n", argv[1]);
    return 1;
  }
  offer.picture.assign(contents, length);
  g_free(contents);
  offer.text = argv[2];

  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("image/png"), 0, kPicture);
  gtk_target_list_add_text_targets(list, kText);
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const bool owned =
      gtk_clipboard_set_with_data(clipboard, table, count, &on_get, &on_clear, &offer);
  gtk_target_table_free(table, count);
  gtk_target_list_unref(list);
  if (!owned) {
    std::fprintf(stderr, "clipboard-owner: the clipboard was not taken\n");
    return 1;
  }
  say(R"({"event":"ready"})");
  gtk_main();
  return 0;
}
