// Downloads of the service's pages: each file goes into the user's downloads folder under a
// safe name of its own, written as a partial file and renamed when complete, with its progress,
// its end and a way to cancel it shown in a notification; a click on the finished one shows
// the file in its folder. Pages choose nothing of where a file goes. UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/log.h"
#include "host/feature.h"
#include "host/notices.h"
#include "platform/platform.h"

namespace orvan::downloads {

// Whether a download may start: only from a web page (never one of the shell's own) in the
// main window, and only of web content.
bool allowed(const platform::DownloadOffer& offer);

// "%45 · 3,2 MB / 7,0 MB", or "3,2 MB" when the size is unknown.
std::string progress_text(std::uint64_t received, std::optional<std::uint64_t> total);

// The partial file of a download saved as `name`.
std::string partial_name(const std::string& name);

class Downloads : public host::Feature {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Downloads(platform::Platform& platform, host::Notices& notices, const Log& log,
            Clock now = &std::chrono::steady_clock::now);
  ~Downloads() override;

  std::optional<std::filesystem::path> decide(const platform::DownloadOffer& offer);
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
  };

  // Whether `name` is in `folder` already (complete or partial) or reserved by a download other
  // than `self`.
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
  const Log& log_;
  Clock now_;
  std::map<std::uint64_t, Active> active_;

  struct Shown {
    std::uint32_t id = 0;                                 // the desktop's, once it answered
    bool waiting = false;                                 // for that answer
    std::optional<std::optional<platform::Notice>> next;  // what waits meanwhile (none: close)
    host::Notices::Action next_action;
    bool last = false;
  };
  std::map<std::uint64_t, Shown> shown_;
};

}  // namespace orvan::downloads
