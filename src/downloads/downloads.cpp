#include "downloads/downloads.h"

#include <cstdio>
#include <system_error>

#include "core/access.h"
#include "downloads/file_name.h"

namespace orvan::downloads {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPartialSuffix = ".part";
// A notification server is not a progress bar: one update a second is plenty.
constexpr auto kProgressEvery = std::chrono::seconds(1);

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (auto prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// "3,2 MB": one decimal, a Turkish decimal comma.
std::string size_text(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"bayt", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " bayt";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string shown = text;
  for (char& c : shown) {
    if (c == '.') c = ',';
  }
  return shown + " " + kUnits[unit];
}

}  // namespace

bool allowed(const platform::DownloadOffer& offer) {
  if (offer.window != "main") return false;
  if (access::is_local_page(offer.page)) return false;
  if (!starts_with_any(offer.page, {"http://", "https://"})) return false;
  return starts_with_any(offer.url, {"http://", "https://", "blob:", "data:"});
}

std::string progress_text(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return size_text(received);
  const auto percent = std::min<std::uint64_t>(100, received * 100 / *total);
  return "%" + std::to_string(percent) + " · " + size_text(received) + " / " + size_text(*total);
}

std::string partial_name(const std::string& name) {
  return name + kPartialSuffix;
}

Downloads::Downloads(platform::Platform& platform, host::Notices& notices, const Log& log,
                     Clock now)
    : platform_(platform), notices_(notices), log_(log), now_(std::move(now)) {
  platform_.set_download_events(
      {[this](const platform::DownloadOffer& offer) { return decide(offer); },
       [this](std::uint64_t id, std::uint64_t received, std::optional<std::uint64_t> total) {
         progress(id, received, total);
       },
       [this](std::uint64_t id, Result<> outcome, bool cancelled) {
         ended(id, std::move(outcome), cancelled);
       }});
}

Downloads::~Downloads() {
  // Downloads still running are refused from now on; their partial files stay for the
  // platform to cancel with the views.
  platform_.set_download_events({});
}

bool Downloads::taken(const fs::path& folder, const std::string& name, std::uint64_t self) const {
  for (const auto& [id, download] : active_) {
    if (id == self) continue;
    if (download.folder == folder && download.name == name) return true;
  }
  std::error_code ec;
  if (fs::exists(folder / name, ec) || ec) return true;
  // Our own partial file is no other's name.
  if (self != 0 && active_.count(self) && active_.at(self).name == name) return false;
  return fs::exists(folder / partial_name(name), ec) || ec;
}

std::optional<fs::path> Downloads::decide(const platform::DownloadOffer& offer) {
  if (!allowed(offer)) {
    log_("indirme: reddedildi (" + offer.window + ")");
    return std::nullopt;
  }
  const auto folder = platform_.downloads_dir();
  if (!folder) {
    log_("indirme: HATA indirme klasörü yok");
    show(offer.id, platform::Notice{"İndirme başarısız", "İndirilenler klasörü bulunamadı."}, {},
         true);
    return std::nullopt;
  }
  const std::string wanted = safe_file_name(offer.suggested_name);
  const auto name =
      free_name(wanted, [this, &folder](const std::string& n) { return taken(*folder, n); });
  if (!name) {
    log_("indirme: HATA yer yok: " + wanted);
    return std::nullopt;
  }
  Active download;
  download.wanted = wanted;
  download.name = *name;
  download.folder = *folder;
  download.total = offer.size;
  download.shown_at = now_();
  active_.emplace(offer.id, std::move(download));
  log_("indirme: başladı " + *name);

  platform::Notice notice{"İndiriliyor", *name};
  notice.progress = 0;
  notice.buttons = {{"cancel", "İptal"}};
  show(offer.id, std::move(notice), [this, id = offer.id](const std::string& action) {
    if (action == "cancel") platform_.cancel_download(id);
  });
  return *folder / partial_name(*name);
}

void Downloads::show(std::uint64_t id, std::optional<platform::Notice> notice,
                     host::Notices::Action action, bool last) {
  Shown& shown = shown_[id];
  if (shown.waiting) {
    shown.next = std::move(notice);
    shown.next_action = std::move(action);
    shown.last = shown.last || last;
    return;
  }
  if (!notice) {
    notices_.close(shown.id);
    shown_.erase(id);
    return;
  }
  notice->replaces = shown.id;
  shown.waiting = true;
  shown.last = last;
  notices_.show(std::move(*notice), std::move(action), [this, id](std::uint32_t desktop_id) {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    Shown& current = it->second;
    current.waiting = false;
    if (desktop_id != 0) current.id = desktop_id;
    if (current.next) {
      auto next = std::move(*current.next);
      current.next.reset();
      show(id, std::move(next), std::move(current.next_action), current.last);
      return;
    }
    if (current.last) shown_.erase(it);
  });
}

void Downloads::progress(std::uint64_t id, std::uint64_t received,
                         std::optional<std::uint64_t> total) {
  auto it = active_.find(id);
  if (it == active_.end()) return;
  Active& download = it->second;
  download.received = received;
  if (total) download.total = total;
  // Until the first notice is up there is nothing to update.
  const auto shown = shown_.find(id);
  if (shown == shown_.end() || shown->second.waiting ||
      now_() - download.shown_at < kProgressEvery) {
    return;
  }
  download.shown_at = now_();
  platform::Notice notice{"İndiriliyor",
                          download.name + " — " + progress_text(received, download.total)};
  if (download.total && *download.total > 0) {
    notice.progress =
        static_cast<int>(std::min<std::uint64_t>(100, received * 100 / *download.total));
  }
  notice.buttons = {{"cancel", "İptal"}};
  show(id, std::move(notice), [this, id](const std::string& action) {
    if (action == "cancel") platform_.cancel_download(id);
  });
}

Result<std::string> Downloads::complete(std::uint64_t id, const Active& download,
                                        const fs::path& part) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto name = taken(download.folder, download.name, id)
                    ? free_name(download.wanted,
                                [&](const std::string& n) { return taken(download.folder, n, id); })
                    : std::optional<std::string>(download.name);
    if (!name) return error("yer yok");
    std::error_code ec;
    // A link fails rather than replace a file that appeared meanwhile; file systems without
    // links get a plain rename, the name having just been found free.
    fs::create_hard_link(part, download.folder / *name, ec);
    if (!ec) {
      fs::remove(part, ec);
      return *name;
    }
    if (ec == std::errc::file_exists) continue;
    fs::rename(part, download.folder / *name, ec);
    if (ec) return error(ec.message());
    return *name;
  }
  return error("yer yok");
}

void Downloads::ended(std::uint64_t id, Result<> outcome, bool cancelled) {
  auto it = active_.find(id);
  if (it == active_.end()) return;
  Active download = it->second;
  const fs::path part = download.folder / partial_name(download.name);
  if (cancelled || !outcome) {
    std::error_code ec;
    fs::remove(part, ec);
    if (cancelled) {
      log_("indirme: iptal " + download.name);
      show(id, std::nullopt, {}, true);
    } else {
      log_("indirme: HATA " + download.name + ": " + outcome.error());
      show(id, platform::Notice{"İndirme başarısız", "İndirilemedi: " + download.name}, {}, true);
    }
    active_.erase(id);
    return;
  }
  auto name = complete(id, download, part);
  if (!name) {
    log_("indirme: HATA " + download.name + ": " + name.error());
    show(id, platform::Notice{"İndirme başarısız", "Kaydedilemedi: " + download.name}, {}, true);
    active_.erase(id);
    return;
  }
  std::error_code ec;
  const auto size = fs::file_size(download.folder / *name, ec);
  log_("indirme: tamamlandı " + *name + " (" + std::to_string(ec ? 0 : size) + " bayt)");
  platform::Notice notice{"İndirme tamamlandı", *name};
  notice.clickable = true;
  const fs::path file = download.folder / *name;
  show(
      id, std::move(notice),
      [this, file](const std::string& action) {
        if (action == "default") platform_.show_in_folder(file);
      },
      true);
  active_.erase(id);
}

}  // namespace orvan::downloads
