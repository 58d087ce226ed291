// A session bus of a test's own (its own dbus-daemon, GTestDBus), and waiting for its messages:
// the test runs the default main context itself.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "platform/gtk/handle.h"

namespace orvan::test_support {

// Runs the default main context until `done` holds or `limit` passes.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

inline void spin_for(std::chrono::milliseconds time) {
  spin_until([] { return false; }, time);
}

// Takes `name` on `connection`, which gives it up when it closes.
inline bool own_name(GDBusConnection* connection, const char* name) {
  gtk::ErrorSlot error;
  gtk::VariantPtr reply(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
  guint32 answer = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &answer);
  return answer == 1;  // the primary owner
}

// The session bus of the process (GLib's shared connection included) for one test.
class PrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  // The objects under test go first, in the test's own TearDown.
  void TearDown() override {
    // Cancelled calls hand their last references back in the loop.
    spin_for(std::chrono::milliseconds(50));
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Another program's connection to the same bus.
  gtk::GObjectPtr<GDBusConnection> connect() {
    gtk::ErrorSlot error;
    auto connection = gtk::adopt(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    EXPECT_TRUE(connection) << error.message("");
    return connection;
  }

  GTestDBus* bus_ = nullptr;
};

}  // namespace orvan::test_support
