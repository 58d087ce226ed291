// XDG base folders, resolved anew on every call.
#pragma once

#include <filesystem>
#include <optional>

namespace orvan::gtk {

std::optional<std::filesystem::path> xdg_config_home();
std::optional<std::filesystem::path> xdg_data_home();
std::optional<std::filesystem::path> xdg_cache_home();
std::optional<std::filesystem::path> xdg_runtime_dir();

}  // namespace orvan::gtk
