// Letting the user pick a part of the screen and handing back its picture.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace orvan::platform {

struct ScreenCaptureResult {
  enum class Kind {
    Image,      // `bytes` holds the picture file the desktop wrote (a PNG, if all went well)
    Cancelled,  // the user closed the selection without taking a picture
    TooLarge,   // the picture file was longer than the limit and was not read
    NoTool,     // nothing on this desktop can take one; `tools` names what was looked for
    Failed,     // `detail` says what went wrong, in the system's words
  };
  Kind kind = Kind::Failed;
  std::string bytes;
  std::vector<std::string> tools;
  std::string detail;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // Asks the user to pick an area of the screen and waits (minutes at most) for the picture.
  // Blocks: call it from a worker thread, never the UI thread. `scratch_dir` is a private
  // folder for temporary files, which are removed before the call returns. A stop request ends
  // the wait early with Cancelled.
  virtual ScreenCaptureResult capture_screen_area(const std::filesystem::path& scratch_dir,
                                                  std::size_t max_bytes, std::stop_token stop) = 0;
};

}  // namespace orvan::platform
