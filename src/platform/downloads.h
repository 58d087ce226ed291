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
};

struct DownloadEvents {
  // The file to write (a new one: the platform never overwrites), or none: cancelled at once.
  std::function<std::optional<std::filesystem::path>(const DownloadOffer&)> decide;
  std::function<void(std::uint64_t id, std::uint64_t received, std::optional<std::uint64_t> total)>
      progress;
  // Once per decided download: complete in its file, failed, or cancelled (`cancelled`).
  std::function<void(std::uint64_t id, Result<> outcome, bool cancelled)> ended;
};

class Downloads {
 public:
  virtual ~Downloads() = default;

  // Called on the UI thread, every event too.
  virtual void set_download_events(DownloadEvents events) = 0;
  virtual void cancel_download(std::uint64_t id) = 0;
  // The user's folder for downloads; none when it cannot be found or made.
  virtual std::optional<std::filesystem::path> downloads_dir() = 0;
  // Shows `file` selected in the desktop's file manager, else opens the folder that holds it.
  virtual void show_in_folder(const std::filesystem::path& file) = 0;
};

}  // namespace orvan::platform
