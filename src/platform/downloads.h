// Files the web views save: the host decides where each one goes (or refuses it), follows its
// progress and hears how it ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace orvan::platform {

struct DownloadOffer {
  std::uint64_t id = 0;
  std::string window;          // label of the window whose page started it; empty: none
  std::string page;            // the address that window shows
  std::string url;             // what is downloaded
  std::string suggested_name;  // the server's or the page's, unchecked
  std::optional<std::uint64_t> size;
  // The engine answered a frame's load with it (a frame navigated to an attachment), not the
  // page's own. The engine names no frame otherwise: false means only "not known to be".
  bool from_frame = false;
  std::string referrer;  // the request's Referer header; empty when it has none
  // How many key and button presses of the user the window has seen so far: two downloads
  // with the same count had no user action between them.
  std::uint64_t user_inputs = 0;
};

// The file to write (a new one: the platform never overwrites), or none: cancelled at once.
using DownloadAnswer = std::function<void(std::optional<std::filesystem::path>)>;

struct DownloadEvents {
  // Answered once, at once or later; the download waits for it.
  std::function<void(const DownloadOffer&, DownloadAnswer)> decide;
  std::function<void(std::uint64_t id, std::uint64_t received, std::optional<std::uint64_t> total)>
      progress;
  // Once per download answered with a file: complete in its file, failed, or cancelled
  // (`cancelled`).
  std::function<void(std::uint64_t id, Result<> outcome, bool cancelled)> ended;
};

struct DiskSpace {
  std::uint64_t available = 0;  // bytes the user may still write
  std::uint64_t capacity = 0;
};

class Downloads {
 public:
  virtual ~Downloads() = default;

  // Called on the UI thread, every event too.
  virtual void set_download_events(DownloadEvents events) = 0;
  virtual void cancel_download(std::uint64_t id) = 0;
  // The user's folder for downloads; none when it cannot be found or made.
  virtual std::optional<std::filesystem::path> downloads_dir() = 0;
  // The space of the file system that holds `folder`; none when it cannot be told.
  virtual std::optional<DiskSpace> disk_space(const std::filesystem::path& folder) = 0;
  // Shows `file` selected in the desktop's file manager, else opens the folder that holds it.
  virtual void show_in_folder(const std::filesystem::path& file) = 0;
};

}  // namespace orvan::platform
