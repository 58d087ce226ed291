// The desktop's file manager.
#pragma once

#include <filesystem>

namespace orvan::gtk {

// Shows `file` selected in the file manager (org.freedesktop.FileManager1), else opens the
// folder that holds it with the desktop's default handler. Does not wait.
void show_file_in_folder(const std::filesystem::path& file);

}  // namespace orvan::gtk
