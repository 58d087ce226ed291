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

// `service_page`: whether the asking page carries the service's grant (a service page in the
// main window; core/access decides). `remembered`: the stored answer for that page's origin.
// Anything but a service page is denied without a prompt. Of the kinds that are not asked:
// the capture devices' names follow a remembered yes for the microphone or the camera, pointer
// lock is given (Escape always ends it), the rest (encrypted media, storage access, unknown
// kinds) is denied. One remembered no denies a request of several kinds; a prompt is needed
// while any kind has no remembered answer.
Decision decide(std::span<const Kind> kinds, bool service_page,
                const std::function<std::optional<bool>(Kind)>& remembered);

}  // namespace orvan::permissions
