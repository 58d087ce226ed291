/*
 * Checks the context menu as pure functions from input to result. page_kind turns a window label
 * and page address into a PageKind, menu_for turns that kind and the click's context into sections
 * of entries, and menu_line turns the labels into a log line. Two tables hold the cases, and
 * separate tests cover the labels and the line.
 */
#include "context_menu/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan::context_menu {
namespace {

using platform::MenuContext;
using platform::MenuEntry;
using E = MenuEntry;
using Sections = std::vector<std::vector<MenuEntry>>;

constexpr const char* kService = "http://127.0.0.1:48160/";
constexpr const char* kOwn = "orvan-app://app/index.html";

// Drops the labels but keeps the grouping, so the table compares entries and their sections while
// the wording is checked once, further down.
Sections entries_of(const std::vector<platform::MenuSection>& sections) {
  Sections out;
  for (const auto& section : sections) {
    auto& entries = out.emplace_back();
    for (const auto& item : section) entries.push_back(item.entry);
  }
  return out;
}

struct Case {
  const char* name;
  MenuContext context;
  PageKind kind;
  Sections expected;
};

// The page is the service address even for rows of kind Own: menu_for has to go by the kind it is
// given, not by this address.
MenuContext at(bool editable, bool selection, bool misspelt, std::string link, std::string image) {
  return {kService, editable, selection, misspelt, std::move(link), std::move(image)};
}

// These two must stay above kCases, which copies them during static initialisation; that runs in
// order of definition.
const std::string kLink = "https://elsewhere.example/yol";
const std::string kImage = "http://127.0.0.1:48160/resim.png";

// Sections come in a fixed order: spelling, editing or copying, link, image. Own pages keep only
// editing and copying. A link that is not a web address can be copied but not opened, and a data:
// image can be copied but not saved. Reload appears only when nothing else applies.
const Case kCases[] = {
    {"plain_service_page", at(false, false, false, "", ""), PageKind::Service, {{E::Reload}}},
    {"plain_own_page", at(false, false, false, "", ""), PageKind::Own, {}},
    {"editable_service",
     at(true, false, false, "", ""),
     PageKind::Service,
     {{E::Cut, E::Copy, E::Paste, E::SelectAll}}},
    {"editable_own",
     at(true, false, false, "", ""),
     PageKind::Own,
     {{E::Cut, E::Copy, E::Paste, E::SelectAll}}},
    {"misspelt_service",
     at(true, true, true, "", ""),
     PageKind::Service,
     {{E::SpellingGuesses},
      {E::IgnoreSpelling, E::LearnSpelling},
      {E::Cut, E::Copy, E::Paste, E::SelectAll}}},
    {"misspelt_own_keeps_editing_only",
     at(true, true, true, "", ""),
     PageKind::Own,
     {{E::Cut, E::Copy, E::Paste, E::SelectAll}}},
    {"selection_service", at(false, true, false, "", ""), PageKind::Service, {{E::Copy}}},
    {"selection_own", at(false, true, false, "", ""), PageKind::Own, {{E::Copy}}},
    {"web_link_service",
     at(false, false, false, kLink, ""),
     PageKind::Service,
     {{E::OpenLinkInBrowser, E::CopyLinkAddress}}},
    {"web_link_own_leads_nowhere", at(false, false, false, kLink, ""), PageKind::Own, {}},
    {"mail_link_only_copied",
     at(false, false, false, "mailto:biri@example.org", ""),
     PageKind::Service,
     {{E::CopyLinkAddress}}},
    {"script_link_only_copied",
     at(false, false, false, "javascript:void(0)", ""),
     PageKind::Service,
     {{E::CopyLinkAddress}}},
    {"web_image_service",
     at(false, false, false, "", kImage),
     PageKind::Service,
     {{E::CopyImage, E::SaveImage}}},
    {"data_image_only_copied",
     at(false, false, false, "", "data:image/png;base64,AAAA"),
     PageKind::Service,
     {{E::CopyImage}}},
    {"image_own", at(false, false, false, "", kImage), PageKind::Own, {}},
    {"linked_image_service",
     at(false, false, false, kLink, kImage),
     PageKind::Service,
     {{E::OpenLinkInBrowser, E::CopyLinkAddress}, {E::CopyImage, E::SaveImage}}},
    {"selected_link_service",
     at(false, true, false, kLink, ""),
     PageKind::Service,
     {{E::Copy}, {E::OpenLinkInBrowser, E::CopyLinkAddress}}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure, where
// it would otherwise dump the raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class MenuTable : public testing::TestWithParam<Case> {};

TEST_P(MenuTable, HoldsTheseEntries) {
  const Case& c = GetParam();
  EXPECT_EQ(entries_of(menu_for(c.context, c.kind)), c.expected);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Contexts, MenuTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, LabelsAreTurkish) {
  // With every flag set and both addresses given, all sections appear at once: 3 spelling, 4
  // editing, 2 link and 2 image entries make 11 labels. Copy comes once, since the editing section
  // already covers the selection.
  const auto sections = menu_for(at(true, true, true, kLink, kImage), PageKind::Service);
  std::vector<std::string> labels;
  for (const auto& section : sections) {
    for (const auto& item : section) labels.push_back(item.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Öneri yok", "Yazımı yok say", "Sözlüğe ekle", "Kes", "Kopyala", "Yapıştır",
                        "Tümünü seç", "Bağlantıyı tarayıcıda aç", "Bağlantı adresini kopyala",
                        "Görüntüyü kopyala", "Görüntüyü kaydet"}));
}

struct KindCase {
  const char* name;
  const char* label;
  const char* page;
  PageKind expected;
};

// Only main can show a service page, and it counts as one unless its address is the shell's own,
// so an empty address gives Service too. In another window even the service address gives Own.
const KindCase kKinds[] = {
    {"main_on_service", "main", kService, PageKind::Service},
    {"main_on_start_page", "main", kOwn, PageKind::Own},
    {"main_on_error_page", "main", "orvan-app://app/error.html", PageKind::Own},
    {"main_before_any_page", "main", "", PageKind::Service},
    {"settings", "settings", "orvan-app://app/settings.html", PageKind::Own},
    {"palette", "quick", "orvan-app://app/quick.html", PageKind::Own},
    {"another_window_on_a_web_page", "quick", kService, PageKind::Own},
};

void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

class KindTable : public testing::TestWithParam<KindCase> {};

TEST_P(KindTable, Is) {
  EXPECT_EQ(page_kind(GetParam().label, GetParam().page), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, KindTable, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuLine, ListsSectionsOrNone) {
  // Commas separate entries and a bar separates sections; a menu without sections is logged as
  // "yok".
  EXPECT_EQ(menu_line("main", {{"Kes", "Kopyala"}, {"Yeniden yükle"}}),
            "menü main: Kes, Kopyala | Yeniden yükle");
  EXPECT_EQ(menu_line("settings", {}), "menü settings: yok");
}

}  // namespace
}  // namespace orvan::context_menu
