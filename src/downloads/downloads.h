// Downloads of the service's pages: each file goes into the user's downloads folder under a
// safe name of its own, written as a partial file and renamed when complete, with its progress,
// its end and a way to cancel it shown in a notification; a click on the finished one shows
// the file in its folder. Pages choose nothing of where a file goes, cannot save file after file
// without the user's word, and never fill the disk. UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"
#include "host/feature.h"
#include "host/notices.h"
#include "host/service_page.h"
#include "platform/platform.h"

namespace orvan::downloads {

using host::ServicePage;

// Downloads that start without a user action between them within kBurstWindow before the next
// one asks the user.
inline constexpr std::size_t kUnaskedDownloads = 3;
inline constexpr std::chrono::seconds kBurstWindow{30};
// How many downloads may wait for that answer; more are refused.
inline constexpr std::size_t kMaxWaiting = 16;

// The free space a download must leave on its file system: 1 GiB, or a twentieth of a smaller
// one.
std::uint64_t free_space_floor(std::uint64_t capacity);

// "%45 · 3,2 MB / 7,0 MB", or "3,2 MB" when the size is unknown.
std::string progress_text(std::uint64_t received, std::optional<std::uint64_t> total);

// The partial file of a download saved as `name`.
std::string partial_name(const std::string& name);

// The question asked when a page goes on saving files unasked.
platform::ChoiceDialog burst_dialog(std::string_view origin);

class Downloads : public host::Feature {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Downloads(platform::Platform& platform, host::Notices& notices, ServicePage service_page,
            const Log& log, Clock now = &std::chrono::steady_clock::now);
  ~Downloads() override;

  void decide(const platform::DownloadOffer& offer, platform::DownloadAnswer answer);
  void progress(std::uint64_t id, std::uint64_t received, std::optional<std::uint64_t> total);
  void ended(std::uint64_t id, Result<> outcome, bool cancelled);

 private:
  struct Active {
    std::string wanted;  // the safe name of what was suggested
    std::string name;    // the file's name when complete, as reserved at the start
    std::filesystem::path folder;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    std::chrono::steady_clock::time_point shown_at;
    std::uint64_t space_checked_at = 0;  // bytes received when the free space was last read
    bool out_of_space = false;           // cancelled for the free space it would take
  };

  // Saves the offer: a name, the notice, the partial file's path to the platform.
  void start(const platform::DownloadOffer& offer, const platform::DownloadAnswer& answer);
  // Whether the offer may start now, counting what started unasked; asks (and keeps `answer`
  // waiting) when that is spent. False: answered here (refused or waiting).
  bool within_burst(const platform::DownloadOffer& offer, platform::DownloadAnswer& answer);
  void burst_answered(std::uint64_t prompt, bool allowed);
  // Whether the file system would keep its floor with `more` bytes written.
  bool room_for(const std::filesystem::path& folder, std::uint64_t more);
  // Whether `name` is in `folder` already (complete or partial, as an entry of any kind) or
  // reserved by a download other than `self`.
  bool taken(const std::filesystem::path& folder, const std::string& name,
             std::uint64_t self = 0) const;
  // Moves the complete partial file to its name, or the next free one; the name it got.
  Result<std::string> complete(std::uint64_t id, const Active& download,
                               const std::filesystem::path& part);
  // One notice per download, updated in place. The desktop names it only after a while; what
  // comes meanwhile waits (the latest of it) and then replaces it, so that a quick download
  // never shows two. `last`: the download's final word (a close when `notice` is none).
  void show(std::uint64_t id, std::optional<platform::Notice> notice, host::Notices::Action action,
            bool last = false);

  platform::Platform& platform_;
  host::Notices& notices_;
  ServicePage service_page_;
  const Log& log_;
  Clock now_;
  std::map<std::uint64_t, Active> active_;

  // Downloads since the user's last key or button press in the window.
  struct Burst {
    std::optional<std::uint64_t> inputs;  // the user's count at the last offer
    std::deque<std::chrono::steady_clock::time_point> started;  // unasked, within the window
    std::optional<bool> allowed;                                // the user's answer for this burst
    std::optional<std::uint64_t> prompt;                        // the question shown
    std::uint64_t last_prompt = 0;
    std::vector<std::pair<platform::DownloadOffer, platform::DownloadAnswer>> waiting;
  };
  Burst burst_;

  struct Shown {
    std::uint32_t id = 0;                                 // the desktop's, once it answered
    bool waiting = false;                                 // for that answer
    std::optional<std::optional<platform::Notice>> next;  // what waits meanwhile (none: close)
    host::Notices::Action next_action;
    bool last = false;
  };
  std::map<std::uint64_t, Shown> shown_;
  // Held by the question's answer: once the feature is gone, an answer does nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace orvan::downloads
