// What becomes of a permission request: answered from a fixed rule or a remembered answer, or
// put to the user. Portable: the backend reports, this decides, the feature carries it out.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "permissions/kinds.h"

namespace orvan::permissions {

enum class Verdict { Prompt, Allow, Deny };

struct Decision {
  Verdict verdict;
  std::string_view why;  // for the log
  bool operator==(const Decision&) const = default;
};

// What is known of the asking page.
struct Asker {
  // Whether it carries the service's grant (a service page in the main window; core/access
  // decides).
  bool service_page = false;
  // Whether a frame of another origin has been in it: the request may then be that frame's.
  bool foreign_frames = false;
};

// `remembered`: the stored answer for the page's origin. Anything but a service page is denied
// without a prompt. Reading the clipboard is denied while the page holds a frame of another
// origin: WebKit applies no Permissions Policy to it, so the frame would read in the service's
// name. Of the kinds that are not asked:
// the capture devices' names follow a remembered yes for the microphone or the camera, pointer
// lock is given (Escape always ends it), the rest (encrypted media, storage access, unknown
// kinds) is denied. One remembered no denies a request of several kinds; a prompt is needed
// while any kind has no remembered answer.
Decision decide(std::span<const Kind> kinds, const Asker& asker,
                const std::function<std::optional<bool>(Kind)>& remembered);

}  // namespace orvan::permissions
