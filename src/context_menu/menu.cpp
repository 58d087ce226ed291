/*
 * Builds a context menu from what was clicked and whose page it is, and words the log line for it.
 * page_kind picks the side; menu_for then collects the sections that apply, in display order. A
 * local page stops after editing, while a service page can also get spelling, link and image
 * sections.
 */
#include "context_menu/menu.h"

#include "core/access.h"
#include "core/config.h"
#include "url/url.h"

namespace orvan::context_menu {
namespace {

using platform::MenuEntry;
using platform::MenuItem;
using platform::MenuSection;

// Only web addresses go to the browser or into a download; others (javascript:, blob:, data:)
// mean nothing outside the page.
bool is_web_address(std::string_view address) {
  // An address that does not parse counts as no web address.
  const auto parsed = url::parse(address);
  return parsed && (parsed->protocol() == "http:" || parsed->protocol() == "https:");
}

// An editable field wins over a selection: it gets all four entries even with nothing selected.
// Elsewhere, no selection gives an empty section, which menu_for drops.
MenuSection editing(const platform::MenuContext& context) {
  if (context.editable) {
    return {{MenuEntry::Cut, "Kes"},
            {MenuEntry::Copy, "Kopyala"},
            {MenuEntry::Paste, "Yapıştır"},
            {MenuEntry::SelectAll, "Tümünü seç"}};
  }
  if (context.selection) return {{MenuEntry::Copy, "Kopyala"}};
  return {};
}

}  // namespace

// The main window counts as Service unless its address is local, so an unparsable address there is
// Service too; the settings window is Own whatever it shows.
PageKind page_kind(std::string_view window_label, std::string_view page) {
  return window_label == config::kMainLabel && !access::is_local_page(page) ? PageKind::Service
                                                                            : PageKind::Own;
}

std::vector<MenuSection> menu_for(const platform::MenuContext& context, PageKind kind) {
  std::vector<MenuSection> sections;
  // Dropping empty sections here is what lets the last test in menu_for tell that nothing applied.
  const auto add = [&sections](MenuSection section) {
    if (!section.empty()) sections.push_back(std::move(section));
  };
  if (kind == PageKind::Own) {
    add(editing(context));
    return sections;
  }
  if (context.misspelt && context.editable) {
    add({{MenuEntry::SpellingGuesses, "Öneri yok"}});
    add({{MenuEntry::IgnoreSpelling, "Yazımı yok say"},
         {MenuEntry::LearnSpelling, "Sözlüğe ekle"}});
  }
  add(editing(context));
  if (!context.link.empty()) {
    MenuSection link;
    if (is_web_address(context.link)) {
      link.push_back({MenuEntry::OpenLinkInBrowser, "Bağlantıyı tarayıcıda aç"});
    }
    link.push_back({MenuEntry::CopyLinkAddress, "Bağlantı adresini kopyala"});
    add(std::move(link));
  }
  if (!context.image.empty()) {
    MenuSection image{{MenuEntry::CopyImage, "Görüntüyü kopyala"}};
    if (is_web_address(context.image)) {
      image.push_back({MenuEntry::SaveImage, "Görüntüyü kaydet"});
    }
    add(std::move(image));
  }
  if (sections.empty()) add({{MenuEntry::Reload, "Yeniden yükle"}});
  return sections;
}

std::string menu_line(std::string_view window_label,
                      const std::vector<std::vector<std::string>>& shown) {
  std::string line = "menü " + std::string(window_label) + ":";
  if (shown.empty()) return line + " yok";
  // Changed only after the first section, so a bar never leads: sections [A, B] and [C] give "A, B
  // | C".
  std::string_view between = " ";
  for (const auto& section : shown) {
    line += between;
    std::string_view comma;
    for (const auto& label : section) {
      line += comma;
      line += label;
      comma = ", ";
    }
    between = " | ";
  }
  return line;
}

}  // namespace orvan::context_menu
