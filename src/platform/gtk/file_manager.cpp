/*
 * Asks the desktop's file manager over the session bus to show a file, and falls back to opening
 * its folder with the default handler. The fallback runs at once when there is no bus, or from the
 * reply callback when the call fails. The folder's path travels with the call as a heap string for
 * that second case.
 */
#include "platform/gtk/file_manager.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gtk/handle.h"
#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";

void open_folder(const std::string& folder) {
  GObjectPtr<GFile> dir = adopt(g_file_new_for_path(folder.c_str()));
  GCharPtr uri(g_file_get_uri(dir.get()));
  ErrorSlot error;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, error.out())) {
    g_warning("folder not opened: %s", error.message("no handler").c_str());
  }
}

// Runs once the call has ended, well or not, and takes `data` over in both cases, so the released
// string is freed here.
void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!reply) open_folder(*folder);
}

}  // namespace

void show_file_in_folder(const std::filesystem::path& file) {
  const std::string folder = file.parent_path().string();
  GObjectPtr<GDBusConnection> bus = session_bus();
  if (!bus) {
    open_folder(folder);
    return;
  }
  GObjectPtr<GFile> item = adopt(g_file_new_for_path(file.c_str()));
  GCharPtr uri(g_file_get_uri(item.get()));
  // The null ends the array for the `^as` in the format, which carries no length.
  const gchar* uris[] = {uri.get(), nullptr};
  // Started by the bus where it can be; with no file manager on the bus the call fails at once
  // and the folder opens instead.
  g_dbus_connection_call(bus.get(), kFileManager, "/org/freedesktop/FileManager1", kFileManager,
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_shown,
                         std::make_unique<std::string>(folder).release());
}

}  // namespace orvan::gtk
