/*
 * Goes through the requested kinds in order and denies at the first one that must be refused; the
 * user is asked only if the whole list passes with an answer still open.
 */
#include "permissions/policy.h"

#include <algorithm>

namespace orvan::permissions {

Decision decide(std::span<const Kind> kinds, const Asker& asker,
                const std::function<std::optional<bool>(Kind)>& remembered) {
  if (kinds.empty()) return {Verdict::Deny, "istek boş"};
  if (!asker.service_page) return {Verdict::Deny, "hizmetin sayfası değil"};
  if (asker.foreign_frames &&
      std::find(kinds.begin(), kinds.end(), Kind::ClipboardRead) != kinds.end()) {
    return {Verdict::Deny, "başka kökenden çerçeve var"};
  }
  bool unanswered = false;
  bool fixed = false;
  for (Kind kind : kinds) {
    if (asked(kind)) {
      const auto answer = rememberable(kind) ? remembered(kind) : std::nullopt;
      if (answer == false) return {Verdict::Deny, "hatırlanan ret"};
      // Only noted, since a later kind may still deny: an unanswered microphone followed by a
      // camera with a remembered no is denied without a prompt.
      if (!answer) unanswered = true;
      continue;
    }
    fixed = true;
    if (kind == Kind::PointerLock) continue;
    if (kind == Kind::DeviceInfo &&
        (remembered(Kind::Microphone) == true || remembered(Kind::Camera) == true)) {
      continue;
    }
    return {Verdict::Deny, "bu tür verilmez"};
  }
  if (unanswered) return {Verdict::Prompt, "soruluyor"};
  return {Verdict::Allow, fixed ? "bu tür verilir" : "hatırlanan izin"};
}

}  // namespace orvan::permissions
