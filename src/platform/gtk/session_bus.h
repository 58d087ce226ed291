// Small synchronous helpers for the session bus. Each waits for the bus daemon's own answer (no
// other program is asked), and still only worker threads use them: the UI thread never waits
// for the bus.
#pragma once

#include <gio/gio.h>

#include "platform/gtk/handle.h"

namespace orvan::gtk {

// None when there is no session bus. Connects once per process (to the bus daemon itself), then
// hands out the same connection.
GObjectPtr<GDBusConnection> session_bus();

// Whether `name` has an owner now.
bool name_has_owner(GDBusConnection* bus, const char* name);
// Whether the bus can start a service for `name` on demand.
bool name_activatable(GDBusConnection* bus, const char* name);

// The strings of an "(as)" reply's array.
bool strv_contains(GVariant* as_tuple, const char* wanted);

}  // namespace orvan::gtk
