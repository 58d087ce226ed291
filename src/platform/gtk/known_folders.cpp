/*
 * Looks up the XDG folders in the environment, with an optional fallback below HOME. An empty
 * result means that no usable absolute path was set, so callers must handle it; whether the folder
 * exists is not checked.
 */
#include "platform/gtk/known_folders.h"

#include <cstdlib>

namespace orvan::gtk {
namespace {

// Relative values of the XDG variables are invalid and must be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // The slash test also rejects an empty value, whose first character is the terminator.
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* under_home) {
  if (auto dir = absolute_env(variable)) return dir;
  // With XDG_CONFIG_HOME unset and HOME=/home/u, this gives /home/u/.config.
  if (auto home = absolute_env("HOME")) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> xdg_config_home() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> xdg_data_home() {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> xdg_cache_home() {
  return xdg_dir("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> xdg_runtime_dir() {
  // No fallback below HOME here: without the variable there is no runtime folder.
  return absolute_env("XDG_RUNTIME_DIR");
}

}  // namespace orvan::gtk
