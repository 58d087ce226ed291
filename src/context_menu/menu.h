// Which entries a page's context menu holds: a fixed table over the place clicked and whose page
// it is. Nothing in it leads the window away from the service: no new windows, no download of
// an arbitrary link, no inspector.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/context_menu.h"

namespace orvan::context_menu {

// The service's pages (the main window away from the shell's own pages) or the shell's own
// (start, error, settings and palette pages, in whichever window).
enum class PageKind { Service, Own };

PageKind page_kind(std::string_view window_label, std::string_view page);

// Sections in order: the corrections, the spelling commands, editing (or copying the selection),
// the link, the image, and on a service page with none of these, reloading. The shell's own pages
// get editing only.
std::vector<platform::MenuSection> menu_for(const platform::MenuContext& context, PageKind kind);

// The diagnostic line of a menu as shown: "menü main: Kes, Kopyala | Yeniden yükle", or
// "menü main: yok" when none was.
std::string menu_line(std::string_view window_label,
                      const std::vector<std::vector<std::string>>& shown);

}  // namespace orvan::context_menu
