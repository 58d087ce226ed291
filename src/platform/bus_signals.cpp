/*
 * Sorts a signal in two steps: the sender must be the service's owner, then member and body type
 * must both match, or the answer is Ignored. No state is kept, so each call needs the owner's
 * current unique name.
 */
#include "platform/bus_signals.h"

namespace orvan::platform {

// Owner ":1.42" matches sender ":1.42" alone; an empty owner fails even against an empty sender.
bool sent_by_owner(std::string_view sender, std::string_view owner) {
  // Unique names start with ':'; a well-known name is never a message's sender.
  return !owner.empty() && owner.front() == ':' && sender == owner;
}

NoticeSignal notice_signal(const BusSignal& signal, std::string_view owner) {
  if (!sent_by_owner(signal.sender, owner)) return NoticeSignal::Ignored;
  if (signal.member == "ActionInvoked" && signal.signature == "(us)") {
    return NoticeSignal::ActionInvoked;
  }
  if (signal.member == "NotificationClosed" && signal.signature == "(uu)") {
    return NoticeSignal::Closed;
  }
  return NoticeSignal::Ignored;
}

ShortcutSignal shortcut_signal(const BusSignal& signal, std::string_view owner) {
  if (!sent_by_owner(signal.sender, owner)) return ShortcutSignal::Ignored;
  if (signal.member == "Activated" && signal.signature == "(osta{sv})") {
    return ShortcutSignal::Activated;
  }
  if (signal.member == "ShortcutsChanged" && signal.signature == "(oa(sa{sv}))") {
    return ShortcutSignal::Changed;
  }
  return ShortcutSignal::Ignored;
}

}  // namespace orvan::platform
