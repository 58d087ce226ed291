/*
 * Decides which downloads the pages may start, picks their file names, and follows them with
 * notices until they are saved, fail or are cancelled. An offer goes from decide() through
 * within_burst(), which may hold it until the user answers a dialog, to start(), which reserves a
 * name in active_ and answers with the path of a partial file. The platform then reports to
 * progress() and finally to ended(), where complete() gives the file its real name. active_ holds
 * the running downloads and shown_ their notices, both keyed by the offer's id; a notice can
 * outlast its download.
 */
#include "downloads/downloads.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/config.h"
#include "downloads/file_name.h"
#include "downloads/sources.h"
#include "url/url.h"

namespace orvan::downloads {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPartialSuffix = ".part";
// A notification server is not a progress bar: one update a second is plenty.
constexpr auto kProgressEvery = std::chrono::seconds(1);

// The most that is kept free, 1 GiB; small disks keep less (see free_space_floor).
constexpr std::uint64_t kFloor = std::uint64_t{1} << 30;
// How often a running download reads the free space again.
constexpr std::uint64_t kSpaceCheckEvery = 256 * 1024;

// An entry of any kind, a dangling link too, holds its name.
bool entry_exists(const fs::path& path) {
  // Only a definite "not found" frees the name: if the status cannot be read, the type is another
  // one and the name counts as taken.
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Errors of file systems that keep no hard links, where a rename has to do.
bool no_links_here(const std::error_code& ec) {
  return ec == std::errc::operation_not_permitted || ec == std::errc::operation_not_supported ||
         ec == std::errc::function_not_supported || ec == std::errc::too_many_links;
}

constexpr const char* kNoSpace = "Diskte yeterli boş yer yok: ";

// "3,2 MB": one decimal, a Turkish decimal comma.
std::string size_text(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"bayt", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so huge sizes stay in TB. 1536 is divided once and becomes "1,5 KB";
  // 1023 is not divided and is shown as whole bytes.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " bayt";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string shown = text;
  // snprintf follows the C locale's decimal sign, so a point is replaced and a comma already there
  // stays.
  for (char& c : shown) {
    if (c == '.') c = ',';
  }
  return shown + " " + kUnits[unit];
}

}  // namespace

// A twentieth of the disk, at most 1 GiB: a 10 GiB disk keeps 512 MiB free, and from 20 GiB up the
// floor is 1 GiB.
std::uint64_t free_space_floor(std::uint64_t capacity) {
  return std::min<std::uint64_t>(kFloor, capacity / 20);
}

std::string progress_text(std::uint64_t received, std::optional<std::uint64_t> total) {
  // An unknown or zero total leaves only the received size, which also avoids dividing by zero.
  // 1536 of 3072 gives "%50 · 1,5 KB / 3,0 KB"; the percentage is capped at 100 in case more
  // arrives than was announced.
  if (!total || *total == 0) return size_text(received);
  const auto percent = std::min<std::uint64_t>(100, received * 100 / *total);
  return "%" + std::to_string(percent) + " · " + size_text(received) + " / " + size_text(*total);
}

// The file grows under this name until complete() gives it the final one: "rapor.pdf" is written
// as "rapor.pdf.part".
std::string partial_name(const std::string& name) {
  return name + kPartialSuffix;
}

platform::ChoiceDialog burst_dialog(std::string_view origin) {
  platform::ChoiceDialog dialog;
  dialog.parent = std::string(config::kMainLabel);
  dialog.title = "Orvan indirme isteği";
  dialog.text = "Bu sayfa birden çok dosya indirmek istiyor.\n" + std::string(origin) +
                " art arda dosya kaydediyor; izin verilmezse bundan sonrakiler kaydedilmez.";
  // An underscore marks the access key.
  dialog.accept = "İzin _ver";
  dialog.decline = "_Reddet";
  return dialog;
}

Downloads::Downloads(platform::Platform& platform, host::Notices& notices, ServicePage service_page,
                     const Log& log, Clock now)
    : platform_(platform),
      notices_(notices),
      service_page_(std::move(service_page)),
      log_(log),
      now_(std::move(now)) {
  // These callbacks hold `this`; the destructor replaces them before the object goes away.
  platform_.set_download_events(
      {[this](const platform::DownloadOffer& offer, platform::DownloadAnswer answer) {
         decide(offer, std::move(answer));
       },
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
  // Offers still waiting for the dialog are answered with a refusal, so none is left without an
  // answer.
  for (auto& [offer, answer] : std::exchange(burst_.waiting, {})) answer(std::nullopt);
}

// Whether `name` is in use in `folder`: by another running download, by an existing entry, or by
// an entry at its partial name. `self` is the download asking, whose own reservation and partial
// file do not count; 0 stands for none. Checking active_ matters because a reserved name may have
// no file on disk yet.
bool Downloads::taken(const fs::path& folder, const std::string& name, std::uint64_t self) const {
  for (const auto& [id, download] : active_) {
    if (id == self) continue;
    if (download.folder == folder && download.name == name) return true;
  }
  if (entry_exists(folder / name)) return true;
  // Our own partial file is no other's name.
  if (self != 0 && active_.count(self) && active_.at(self).name == name) return false;
  return entry_exists(folder / partial_name(name));
}

void Downloads::decide(const platform::DownloadOffer& offer, platform::DownloadAnswer answer) {
  // Without a service_page_ callback the page counts as not being the service's.
  if (auto why = refusal(offer, service_page_ && service_page_(offer.window, offer.page))) {
    log_("indirme: reddedildi (" + *why + ")");
    answer(std::nullopt);
    return;
  }
  if (!within_burst(offer, answer)) return;
  start(offer, answer);
}

// Returns true when the download may start now. Otherwise `answer` has been used up, either called
// with a refusal or moved into the waiting list, and the caller must not touch it again.
bool Downloads::within_burst(const platform::DownloadOffer& offer,
                             platform::DownloadAnswer& answer) {
  // A key or button press of the user since the last one starts a new burst.
  if (burst_.inputs != offer.user_inputs) {
    // New input also forgets an earlier yes or no, so a refusal lasts only until the user's next
    // key or button press.
    burst_.inputs = offer.user_inputs;
    burst_.started.clear();
    burst_.allowed.reset();
  }
  const auto now = now_();
  // Starts older than kBurstWindow no longer count towards the unasked limit.
  while (!burst_.started.empty() && now - burst_.started.front() > kBurstWindow) {
    burst_.started.pop_front();
  }
  // `allowed` has three states: yes lets everything through, no refuses everything, and unset lets
  // through fewer than kUnaskedDownloads recent starts before asking.
  if (burst_.allowed == true || (!burst_.allowed && burst_.started.size() < kUnaskedDownloads)) {
    burst_.started.push_back(now);
    return true;
  }
  // The waiting list is bounded, so a page cannot pile up offers without end while the dialog is
  // open.
  if (burst_.allowed == false || burst_.waiting.size() >= kMaxWaiting) {
    log_("indirme: reddedildi (art arda)");
    answer(std::nullopt);
    return false;
  }
  burst_.waiting.emplace_back(offer, std::move(answer));
  // One dialog serves the whole waiting list; later offers join the list without asking again.
  if (!burst_.prompt) {
    const std::uint64_t id = ++burst_.last_prompt;
    burst_.prompt = id;
    log_("indirme: soruluyor (art arda)");
    // An address that does not parse is shown in the dialog as it came.
    auto page = url::parse(offer.page);
    // The answer can come after this object is gone. The weak pointer tells that, and the id lets
    // burst_answered() ignore an answer to a prompt that is no longer the open one.
    platform_.choose(burst_dialog(page ? page->origin() : offer.page),
                     [this, alive = std::weak_ptr<const bool>(alive_), id](platform::Choice c) {
                       if (alive.lock()) burst_answered(id, c.accepted);
                     });
  }
  return false;
}

void Downloads::burst_answered(std::uint64_t prompt, bool allowed) {
  if (burst_.prompt != prompt) return;
  burst_.prompt.reset();
  burst_.allowed = allowed;
  log_(allowed ? "indirme: art arda izin verildi" : "indirme: art arda reddedildi");
  // The list is taken out before anything is started or refused, so calls made from the loop
  // cannot change what it walks over.
  for (auto& [offer, answer] : std::exchange(burst_.waiting, {})) {
    if (allowed) {
      start(offer, answer);
    } else {
      log_("indirme: reddedildi (art arda)");
      answer(std::nullopt);
    }
  }
}

bool Downloads::room_for(const fs::path& folder, std::uint64_t more) {
  const auto space = platform_.disk_space(folder);
  // Where the space cannot be told, the file system's own end stops the download.
  if (!space) return true;
  const std::uint64_t floor = free_space_floor(space->capacity);
  // The first test keeps the unsigned subtraction from wrapping. With 3 GiB available and a floor
  // of 1 GiB, up to 2 GiB more fits.
  return space->available >= floor && space->available - floor >= more;
}

void Downloads::start(const platform::DownloadOffer& offer,
                      const platform::DownloadAnswer& answer) {
  const auto folder = platform_.downloads_dir();
  if (!folder) {
    log_("indirme: HATA indirme klasörü yok");
    show(offer.id, platform::Notice{"İndirme başarısız", "İndirilenler klasörü bulunamadı."}, {},
         true);
    answer(std::nullopt);
    return;
  }
  const std::string wanted = safe_file_name(offer.suggested_name);
  // An unknown size counts as 0, so only the floor is checked here; progress() keeps checking as
  // the data comes in.
  if (!room_for(*folder, offer.size.value_or(0))) {
    log_("indirme: HATA diskte yer yok: " + wanted);
    show(offer.id, platform::Notice{"İndirme başarısız", kNoSpace + wanted}, {}, true);
    answer(std::nullopt);
    return;
  }
  const auto name =
      free_name(wanted, [this, &folder](const std::string& n) { return taken(*folder, n); });
  if (!name) {
    log_("indirme: HATA yer yok: " + wanted);
    answer(std::nullopt);
    return;
  }
  Active download;
  download.wanted = wanted;
  download.name = *name;
  download.folder = *folder;
  download.total = offer.size;
  download.shown_at = now_();
  // The name is reserved before the answer lets the platform write, so another download starting
  // meanwhile picks a different one.
  active_.emplace(offer.id, std::move(download));
  log_("indirme: başladı " + *name);

  platform::Notice notice{"İndiriliyor", *name};
  notice.progress = 0;
  notice.buttons = {{"cancel", "İptal"}};
  show(offer.id, std::move(notice), [this, id = offer.id](const std::string& action) {
    if (action == "cancel") platform_.cancel_download(id);
  });
  // The answer comes last, when the download is already in active_; progress() and ended() ignore
  // ids they do not find there.
  answer(*folder / partial_name(*name));
}

// Shows or replaces the download's single notice; without a `notice` it closes the one on show.
// Only one request per download is under way at a time, because the id needed to replace a notice
// is known only once the desktop has answered. Notices arriving meanwhile overwrite each other in
// `next`, so just the newest follows. `last` marks the final notice, after which the record in
// shown_ is dropped.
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
  // Set before the call, so that it already holds if the answer comes back from inside it.
  shown.waiting = true;
  shown.last = last;
  notices_.show(std::move(*notice), std::move(action), [this, id](std::uint32_t desktop_id) {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    Shown& current = it->second;
    current.waiting = false;
    // An id of 0 does not overwrite the known one, so a later notice can still replace the earlier
    // one.
    if (desktop_id != 0) current.id = desktop_id;
    // `waiting` is already false here; otherwise show() would only put the notice back into
    // `next`.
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
  // The cancel has been requested already; without this, each further report would check the space
  // and cancel again.
  if (download.out_of_space) return;
  // The subtraction stops at 0 if the platform reports less than at the last check. After a check
  // at 0 bytes the next comes once 262144 have arrived.
  if (received - std::min(received, download.space_checked_at) >= kSpaceCheckEvery) {
    download.space_checked_at = received;
    // Only what is still to come has to fit, since the bytes received already take up space. With
    // no known total this is 0 and only the floor counts.
    const std::uint64_t rest =
        download.total ? *download.total - std::min(*download.total, received) : 0;
    if (!room_for(download.folder, rest)) {
      // Set before cancelling, so that ended() can tell lack of space from the user's cancel, even
      // when it runs inside the call. `download` is not used afterwards, since ended() erases it.
      download.out_of_space = true;
      platform_.cancel_download(id);
      return;
    }
  }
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

// Gives the finished partial file its final name and returns that name, which may differ from the
// reserved one. A hard link is tried first because it fails when the target exists, while a rename
// could replace it. If the name has been taken, a new one is derived from the originally wanted
// name and tried again, four attempts in all.
Result<std::string> Downloads::complete(std::uint64_t id, const Active& download,
                                        const fs::path& part) {
  // The name reserved at the start, unless something took it since: the link fails rather
  // than replace whatever appeared there, even a dangling symbolic link.
  std::string name = download.name;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::error_code ec;
    fs::create_hard_link(part, download.folder / name, ec);
    if (!ec) {
      // The data now has both names; dropping the partial one leaves the finished file. A failure
      // to remove it does not fail the download.
      fs::remove(part, ec);
      return name;
    }
    // Without hard links the error says nothing about the name, so taken() has to be asked before
    // the rename below.
    if (ec == std::errc::file_exists || (no_links_here(ec) && taken(download.folder, name, id))) {
      auto free = free_name(download.wanted,
                            [&](const std::string& n) { return taken(download.folder, n, id); });
      if (!free) return error("yer yok");
      name = *free;
      continue;
    }
    if (!no_links_here(ec)) return error(ec.message());
    // No links on this file system: a plain rename, the name having just been found free.
    fs::rename(part, download.folder / name, ec);
    if (ec) return error(ec.message());
    return name;
  }
  return error("yer yok");
}

void Downloads::ended(std::uint64_t id, Result<> outcome, bool cancelled) {
  auto it = active_.find(id);
  if (it == active_.end()) return;
  // A copy, so that its fields stay usable whatever happens to the entry. The entry itself stays
  // in active_ until the end: it keeps the name reserved, and taken() needs it to recognise the
  // download's own partial file.
  Active download = it->second;
  const fs::path part = download.folder / partial_name(download.name);
  if (cancelled || !outcome) {
    std::error_code ec;
    fs::remove(part, ec);
    // A cancel has two sources: progress() running out of space, which the user is told about, and
    // any other cancel, which only takes the notice away.
    if (cancelled && download.out_of_space) {
      log_("indirme: HATA diskte yer yok: " + download.name);
      show(id, platform::Notice{"İndirme durduruldu", kNoSpace + download.name}, {}, true);
    } else if (cancelled) {
      log_("indirme: iptal " + download.name);
      show(id, std::nullopt, {}, true);
    } else {
      log_("indirme: HATA " + download.name + ": " + outcome.error());
      show(id, platform::Notice{"İndirme başarısız", "İndirilemedi: " + download.name}, {}, true);
    }
    active_.erase(id);
    return;
  }
  // The data is complete here, but saving can still fail; the partial file is then removed as for
  // a failed download.
  auto name = complete(id, download, part);
  if (!name) {
    std::error_code ec;
    fs::remove(part, ec);
    log_("indirme: HATA " + download.name + ": " + name.error());
    show(id, platform::Notice{"İndirme başarısız", "Kaydedilemedi: " + download.name}, {}, true);
    active_.erase(id);
    return;
  }
  std::error_code ec;
  // The size is only for the log; if it cannot be read, 0 is logged and the download still counts
  // as completed.
  const auto size = fs::file_size(download.folder / *name, ec);
  log_("indirme: tamamlandı " + *name + " (" + std::to_string(ec ? 0 : size) + " bayt)");
  platform::Notice notice{"İndirme tamamlandı", *name};
  notice.clickable = true;
  // Built from the name complete() returned, since the reserved one may have been given up. The
  // click can come long after the entry is erased, so the callback keeps its own copy of the path.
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
