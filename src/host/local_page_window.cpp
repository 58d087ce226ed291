/*
 * Gathers the settings of a window for one embedded page and opens nothing itself.
 */
#include "host/local_page_window.h"

#include "core/config.h"

namespace orvan::host {

platform::WindowOptions local_page_window(std::string_view label, std::string_view page,
                                          std::string title, int width, int height) {
  platform::WindowOptions options;
  options.label = std::string(label);
  // The slash is added here, so `page` comes without one: "settings.html" gives the local origin
  // followed by "/settings.html".
  options.url = std::string(config::kLocalOrigin) + "/" + std::string(page);
  options.title = std::move(title);
  options.width = width;
  options.height = height;
  options.resizable = false;
  options.centered = true;
  options.process_group = std::string(config::kLocalPagesProcess);
  return options;
}

}  // namespace orvan::host
