#include "platform/frame_origins.h"

#include <utility>

namespace orvan::platform::frame_origins {

std::string_view report_script() {
  // Posted again at a page's return from the back-forward cache, which runs no script at
  // document start. The listener is the first of each document, so none of the page's can stop
  // it.
  return R"js((() => {
  const handler = window.webkit.messageHandlers.kabukFrame;
  const report = () => handler.postMessage(String(location.origin));
  report();
  addEventListener("pageshow", (event) => { if (event.persisted) report(); });
})();
)js";
}

void FrameOrigins::committed(std::string top_origin) {
  top_origin_ = std::move(top_origin);
  foreign_ = false;
}

void FrameOrigins::reported(std::string_view origin) {
  // An opaque origin is another one even beside an opaque top document.
  if (origin != top_origin_ || origin == "null") foreign_ = true;
}

}  // namespace orvan::platform::frame_origins
