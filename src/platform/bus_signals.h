// Which signals of a desktop service on the session bus the shell acts on. Any program on the
// bus may emit a signal with a service's interface and path; only the connection that owns the
// service's name at the time speaks for it.
#pragma once

#include <string_view>

namespace orvan::platform {

// A signal as the bus delivered it: the sender's unique name, the member and the body's type.
struct BusSignal {
  std::string_view sender;
  std::string_view member;
  std::string_view signature;
};

// Sent by `owner`, the unique name that holds the service now; nothing counts while none does.
bool sent_by_owner(std::string_view sender, std::string_view owner);

// org.freedesktop.Notifications: a click on a notice or its end.
enum class NoticeSignal { Ignored, ActionInvoked, Closed };
NoticeSignal notice_signal(const BusSignal& signal, std::string_view owner);

// org.freedesktop.portal.GlobalShortcuts: a press, or the user's new keys.
enum class ShortcutSignal { Ignored, Activated, Changed };
ShortcutSignal shortcut_signal(const BusSignal& signal, std::string_view owner);

}  // namespace orvan::platform
