// Which origins the frames of a page have: WebKit names no frame with a permission request, so
// the backend learns each frame's origin from a script of its own isolated world, which runs
// in every frame at document start and again when a page comes back from the back-forward
// cache. A frame cannot stop it or speak for it: the page's scripts never reach that world.
#pragma once

#include <string>
#include <string_view>

namespace orvan::platform::frame_origins {

inline constexpr const char* kWorld = "kabuk-frames";
inline constexpr const char* kMessageHandler = "kabukFrame";

// kWorld, document start, every frame: posts the frame's `location.origin`.
std::string_view report_script();

// The origins reported for the page that the main frame committed last.
class FrameOrigins {
 public:
  // A new main-frame document of `top_origin` (serialised, "null" for an opaque one).
  void committed(std::string top_origin);
  // A frame reported `origin`; anything but a string of the top document's origin counts as
  // another origin (an opaque one included).
  void reported(std::string_view origin);
  // Whether a frame of another origin has reported since the last commit.
  bool foreign() const { return foreign_; }

 private:
  std::string top_origin_ = "null";
  bool foreign_ = false;
};

}  // namespace orvan::platform::frame_origins
