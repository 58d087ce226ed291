/*
 * Carries out the browser keys of a window and answers what its pages ask for on their own. A key
 * press is turned into an action and then into a platform call; the return value says whether the
 * key was taken or is left to the page. Zoom levels live in a map by origin, which is filled from
 * the zoom file at construction, consulted when a page commits and written back when a level
 * changes. Print and full-screen asks pass the service-page check first and then a gate that
 * remembers recent closings.
 */
#include "browsing/browsing.h"

#include <system_error>
#include <utility>

#include "base/stored_file.h"
#include "browsing/zoom.h"
#include "core/stored_file_log.h"
#include "main_window/main_window.h"

namespace orvan::browsing {
namespace {

// Falls back to an empty map when there is no path, when reading or parsing fails (logged), and
// when the load succeeds but holds no value. Zoom then starts at the default everywhere.
ZoomLevels load(const std::optional<std::filesystem::path>& file, const Log& log) {
  if (!file) return {};
  auto levels = files::load_stored(*file, parse_zoom_levels);
  if (!levels) {
    log("yakınlaştırma dosyası okunamadı: " + levels.error());
    return {};
  }
  return levels->value_or(ZoomLevels{});
}

}  // namespace

platform::FindBarTexts find_bar_texts() {
  return {"Sayfada bul", "Önceki", "Sonraki", "Kapat", "Bulunamadı"};
}

bool may_step_to(std::string_view address, std::string_view server_url) {
  return main_window::is_service_address(address, server_url);
}

// Members are initialised in the order the header declares them, so zoom_file_ must stay declared
// before zoom_: load() reads the member, since the parameter has already been moved from. The
// platform, settings and log are held by reference and must outlive this object.
Browsing::Browsing(platform::Platform& platform, const settings::Store& settings,
                   std::optional<std::filesystem::path> zoom_file, ServicePage service_page,
                   const Log& log, Clock now)
    : platform_(platform),
      settings_(settings),
      zoom_file_(std::move(zoom_file)),
      service_page_(std::move(service_page)),
      log_(log),
      zoom_(load(zoom_file_, log)),
      print_gate_(now),
      fullscreen_gate_(now) {}

// The callbacks set in install() hold a raw pointer to this object, so they are replaced with
// empty ones before its members are destroyed.
Browsing::~Browsing() {
  platform_.set_key_handler({});
  platform_.set_print_events({});
  platform_.set_fullscreen_events({});
}

bool Browsing::key_pressed(const platform::PressedKey& press) {
  const auto action = action_for(press);
  if (!action) return false;
  // Zoom, find and print are for web pages; the shell's own pages keep their keys.
  const bool web_page = zoom_key(press.address).has_value();
  switch (*action) {
    case Action::ZoomIn:
    case Action::ZoomOut:
    case Action::ZoomReset:
      // The web_page test must come first, because zoom() dereferences the origin without checking
      // it.
      return web_page && zoom(press, *action);
    case Action::Find:
      if (web_page) platform_.open_find_bar(press.label, find_bar_texts());
      return web_page;
    case Action::Print:
      if (web_page) {
        // Counted before the dialog is opened, so that a page's own print() arriving while it is
        // up finds an open dialog and is refused.
        print_gate_.user_asks(press.label);
        platform_.print_page(press.label);
      }
      return web_page;
    case Action::ToggleFullscreen: {
      // A window without a known placement counts as not full screen, so the key then asks to
      // enter it.
      const auto placement = platform_.placement(press.label);
      platform_.set_fullscreen(press.label, !(placement && placement->fullscreen));
      return true;
    }
    case Action::Back:
      // The key is taken even when the step is refused or there is no history entry, so it is not
      // left to the page.
      step_through_history(press.label, -1);
      return true;
    case Action::Forward:
      step_through_history(press.label, 1);
      return true;
    case Action::Reload:
      platform_.reload_page(press.label);
      return true;
  }
  return false;
}

// Needs an address that has a zoom key. From 1.0, ZoomIn gives 1.1 and stores it under the origin;
// ZoomReset then gives 1.0 and removes the entry. At 3.0, ZoomIn gives 3.0 again and nothing is
// written.
bool Browsing::zoom(const platform::PressedKey& press, Action action) {
  const std::string origin = *zoom_key(press.address);
  const auto kept = zoom_.find(origin);
  const double now = kept == zoom_.end() ? kDefaultZoom : kept->second;
  const double next = action == Action::ZoomIn    ? zoom_in(now)
                      : action == Action::ZoomOut ? zoom_out(now)
                                                  : kDefaultZoom;
  platform_.set_zoom(press.label, next);
  if (next == now) return true;  // at a bound already
  // A missing entry already reads as the default above, so the default is erased and not stored.
  if (is_default_zoom(next)) {
    zoom_.erase(origin);
  } else {
    zoom_.insert_or_assign(origin, next);
  }
  log_("yakınlaştırma: " + origin + " " + percent_text(next));
  save_zoom();
  return true;
}

// Without a zoom file the levels last only as long as this object. Otherwise the text is built
// from the file's current content, so members that are not zoom levels survive the write.
void Browsing::save_zoom() {
  if (!zoom_file_) return;
  std::error_code ignored;  // a folder that cannot be made fails the write, with its reason
  std::filesystem::create_directories(zoom_file_->parent_path(), ignored);
  const auto saved = files::replace_stored(
      *zoom_file_, [this](const auto& current) { return zoom_file_text(zoom_, current); });
  log_replaced(log_, "yakınlaştırma dosyası", saved);
}

void Browsing::page_committed(const std::string& label, const std::string& address) {
  const auto origin = zoom_key(address);
  const auto kept = origin ? zoom_.find(*origin) : zoom_.end();
  platform_.set_zoom(label, kept == zoom_.end() ? kDefaultZoom : kept->second);
}

// The service check comes before the gate because a granted page_asks() counts a dialog as open;
// an ask from another page must not change that count.
bool Browsing::page_asks_to_print(const platform::PageAsk& ask) {
  if (!service_page_(ask.label, ask.address)) {
    log_("yazdırma isteği yok sayıldı: hizmetin sayfası değil");
    return false;
  }
  if (!print_gate_.page_asks(ask.label)) {
    if (!std::exchange(print_refusal_logged_, true)) {
      log_("yazdırma isteği yok sayıldı: pencere açık ya da az önce kapatıldı");
    }
    return false;
  }
  print_refusal_logged_ = false;
  return true;
}

void Browsing::print_dialog_closed(const std::string& label, bool by_page, platform::PrintEnd end) {
  print_gate_.closed(label, by_page, end);
}

// The origin is needed for the notice text, so an address without one is refused as well.
// may_enter() records nothing; the waiting time starts in fullscreen_left().
std::optional<platform::FullscreenNotice> Browsing::page_asks_for_fullscreen(
    const platform::FullscreenAsk& ask) {
  const auto origin = zoom_key(ask.page.address);
  if (!origin || !service_page_(ask.page.label, ask.page.address)) {
    log_("tam ekran isteği reddedildi: hizmetin sayfası değil");
    return std::nullopt;
  }
  if (!fullscreen_gate_.may_enter(ask.page.label, ask.clicked_since_left)) {
    log_("tam ekran isteği reddedildi: çıkıştan sonra tıklama gerekli");
    return std::nullopt;
  }
  log_("tam ekran: " + *origin);
  return platform::FullscreenNotice{*origin, "Tam ekrandan çıkmak için Esc'ye basın",
                                    kFullscreenNoticeFor};
}

void Browsing::fullscreen_left(const std::string& label) {
  log_("tam ekrandan çıkıldı");
  fullscreen_gate_.left(label);
}

// Looks up the entry's address before moving, so a refused step never loads the page. The server
// URL is read anew for each step, so a changed setting counts from the next key press.
void Browsing::step_through_history(const std::string& label, int step) {
  const auto target = platform_.history_address(label, step);
  if (!target) return;
  const std::string server_url = settings_.read([](const Settings& s) { return s.server_url; });
  if (!may_step_to(*target, server_url)) {
    log_(std::string(step < 0 ? "geri" : "ileri") + " gidilmedi: hizmetin sayfası değil");
    return;
  }
  platform_.go_through_history(label, step);
}

}  // namespace orvan::browsing
