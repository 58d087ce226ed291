// Small synchronous helpers for the session bus. Each waits for the bus daemon's own answer
// (no other program is asked); kept off the UI thread but for one question at start.
#pragma once

#include <gio/gio.h>

#include "platform/gtk/handle.h"

namespace orvan::gtk {

// None when there is no session bus.
GObjectPtr<GDBusConnection> session_bus();

// Whether `name` has an owner now.
bool name_has_owner(GDBusConnection* bus, const char* name);
// Whether the bus can start a service for `name` on demand.
bool name_activatable(GDBusConnection* bus, const char* name);

// The strings of an "(as)" reply's array.
bool strv_contains(GVariant* as_tuple, const char* wanted);

}  // namespace orvan::gtk
