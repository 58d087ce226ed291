// The notifier on a private session bus (its own dbus-daemon), against a notification server
// in this process that answers, or never does.
#include "platform/gtk/notifier.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/handle.h"
#include "support/notifications_interface.h"
#include "support/private_bus.h"

namespace orvan::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::spin_for;
using test_support::spin_until;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// A notification server on a connection of its own: it answers with actions and ids from 1,
// or keeps every call unanswered.
class Server {
 public:
  // The object is registered before the name is taken. A notifier that sees the name's owner can
  // then call it at once and find the object there.
  Server(GObjectPtr<GDBusConnection> connection, bool answers)
      : connection_(std::move(connection)), answers_(answers) {
    const std::string xml =
        std::string("<node>") + test_support::kNotificationsInterfaceXml + "</node>";
    info_.reset(g_dbus_node_info_new_for_xml(xml.c_str(), nullptr));
    static const GDBusInterfaceVTable vtable = {&Server::on_method, nullptr, nullptr, {}};
    // The server passes itself as plain user data without a reference, so it must outlive any call
    // that is still dispatched to it.
    g_dbus_connection_register_object(connection_.get(), kPath, info_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    EXPECT_TRUE(test_support::own_name(connection_.get(), kName));
  }
  // Each held call keeps a reference to the connection, so they are let go first. Closing the
  // connection then gives up the name, which is how a test makes the server leave the bus.
  ~Server() {
    unanswered_.clear();
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }

  std::string unique_name() const { return g_dbus_connection_get_unique_name(connection_.get()); }
  // Broadcasts to the whole bus, and flushes so that the signal has left before the next step. A
  // freshly made variant is taken over by the call.
  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kName, signal, parameters,
                                  nullptr);
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
  }

  // Counted on arrival, whether or not an answer follows, so a silent server still shows how often
  // it was asked.
  int capability_calls = 0;
  int notify_calls = 0;

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto* self = static_cast<Server*>(data);
    const bool capabilities = g_strcmp0(method, "GetCapabilities") == 0;
    // Any other method gets an empty reply and is not counted.
    if (!capabilities && g_strcmp0(method, "Notify") != 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    (capabilities ? self->capability_calls : self->notify_calls)++;
    if (!self->answers_) {
      // Keeping a reference leaves the call open: the caller gets neither a value nor an error
      // while it waits.
      self->unanswered_.push_back(retain(invocation));
      return;
    }
    if (capabilities) {
      const char* caps[] = {"body", "actions", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else {
      // Counts up before answering, so the first id is 1 and 0 stays free to mean a notice that
      // was not shown.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++self->next_id_));
    }
  }

  GObjectPtr<GDBusConnection> connection_;
  bool answers_;
  Handle<GDBusNodeInfo, g_dbus_node_info_unref> info_;
  guint32 next_id_ = 0;
  std::vector<GObjectPtr<GDBusMethodInvocation>> unanswered_;
};

class NotifierOnBus : public test_support::PrivateBus {
 protected:
  void TearDown() override {
    // The notifier goes while its bus is still running; the base class takes the bus down
    // afterwards.
    notifier_.reset();
    PrivateBus::TearDown();
  }

  // Made once the server is on the bus, and given a moment to see who holds the name, as the
  // shell's is long before its first notice.
  Notifier& notifier(std::chrono::milliseconds retry_after = 30s) {
    // Only the first call in a test makes the notifier, so only that call's retry_after counts. A
    // test that wants another value must pass it before its first show().
    if (!notifier_) {
      notifier_ = std::make_unique<Notifier>("Orvan", "dev.orvan.desktop", icon_, 1, retry_after);
      spin_for(100ms);
    }
    return *notifier_;
  }

  // Shows a notice and answers a slot for the server's id once it came (-1 until then).
  std::shared_ptr<long> show(const std::string& title, bool clickable = false) {
    // Shared with the callback, which may run long after this function has returned. The slot
    // tells three states apart: -1 for no answer yet, 0 for not shown, and above that the server's
    // id.
    auto id = std::make_shared<long>(-1);
    platform::Notice notice{title, "gövde"};
    notice.clickable = clickable;
    notifier().show(notice, [id](std::uint32_t shown) { *id = shown; });
    return id;
  }

  const unsigned char icon_[4] = {1, 2, 3, 4};
  std::unique_ptr<Notifier> notifier_;
};

TEST_F(NotifierOnBus, AsksAServerForItsCapabilitiesOnceAndShowsTheNoticesThatWaited) {
  Server server(connect(), true);
  std::vector<std::shared_ptr<long>> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(show("bildirim " + std::to_string(i)));
  // Waiting for the last notice is enough, as they are sent in order. The ids 1 to 5 checked next
  // show that the queue kept that order.
  ASSERT_TRUE(spin_until([&] { return *ids.back() != -1; }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*ids[i], i + 1) << i;
  EXPECT_EQ(server.capability_calls, 1);
  EXPECT_EQ(server.notify_calls, 5);
  EXPECT_TRUE(notifier().available());
}

TEST_F(NotifierOnBus, AServerThatNeverAnswersIsAskedOnceAndHoldsNothingUp) {
  // Held by pointer so that the test can take this server off the bus halfway through.
  auto silent = std::make_unique<Server>(connect(), false);
  // A server counts as available as soon as its name is seen, before it has answered anything.
  ASSERT_TRUE(spin_until([&] { return notifier().available(); }));
  const auto started = Clock::now();
  std::vector<std::shared_ptr<long>> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(show("bildirim " + std::to_string(i)));
  // Ten calls together have to stay far below the time the server is given to answer, so show()
  // can only have queued them.
  EXPECT_LT(Clock::now() - started, 200ms) << "show() waited for the server";
  // The wait has to be longer than the notifier's own patience with the server; then all the
  // queued notices are answered with 0 together.
  ASSERT_TRUE(spin_until([&] { return *ids.back() != -1; }, 5s));
  for (const auto& id : ids) EXPECT_EQ(*id, 0);
  EXPECT_EQ(silent->capability_calls, 1);
  // Notices wait for the capabilities, so a server that never gave them is never sent one.
  EXPECT_EQ(silent->notify_calls, 0);

  // Refused at once from now on, without another question.
  EXPECT_EQ(*show("sonraki"), 0);
  EXPECT_FALSE(notifier().available());
  EXPECT_FALSE(notifier().notify("sonraki", "gövde"));
  spin_for(100ms);
  EXPECT_EQ(silent->capability_calls, 1);

  // A server that takes the name over is asked afresh.
  silent.reset();
  Server server(connect(), true);
  ASSERT_TRUE(spin_until([&] { return notifier().available(); }));
  auto id = show("yeni sunucu");
  ASSERT_TRUE(spin_until([&] { return *id != -1; }));
  // The new server counts from 1 again, so this id shows that the notice reached it.
  EXPECT_EQ(*id, 1);
  EXPECT_EQ(server.capability_calls, 1);
}

TEST_F(NotifierOnBus, AServerThatDidNotAnswerIsAskedOnceMoreAfterAWhile) {
  Server silent(connect(), false);
  // Has to come before the first show(), which would otherwise make the notifier with the default
  // of 30 seconds.
  notifier(500ms);
  auto first = show("ilk");
  ASSERT_TRUE(spin_until([&] { return *first != -1; }));
  EXPECT_EQ(*first, 0);
  // Read without spinning the loop, so the refusal must come from within show() itself. The 500 ms
  // are not over yet.
  EXPECT_EQ(*show("hemen"), 0);
  EXPECT_EQ(silent.capability_calls, 1);

  // Longer than the 500 ms given above, so the next notice may ask again.
  spin_for(600ms);
  EXPECT_TRUE(notifier().available());
  auto later = show("sonra");
  EXPECT_EQ(*later, -1) << "waits for the new answer";
  ASSERT_TRUE(spin_until([&] { return *later != -1; }));
  EXPECT_EQ(*later, 0);
  // One question for the first notice and one for the later; the one refused in between asked
  // nothing.
  EXPECT_EQ(silent.capability_calls, 2);
}

TEST_F(NotifierOnBus, OnlyTheServersOwnSignalsAct) {
  Server server(connect(), true);
  std::vector<std::string> acted;
  // Each action is recorded as id and name, such as "1 default".
  notifier().set_action_handler([&](std::uint32_t id, const std::string& action) {
    acted.push_back(std::to_string(id) + " " + action);
  });
  auto id = show("tıklanabilir", true);
  // Also rules out 0: a refused notice would have no id to click on.
  ASSERT_TRUE(spin_until([&] { return *id > 0; }));
  const auto notice = static_cast<guint32>(*id);
  const auto params = [&](const char* action) {
    // Sinking the floating reference makes the pointer the owner, so the variant can be passed on
    // without being taken over and is freed after the statement.
    return VariantPtr(g_variant_ref_sink(g_variant_new("(us)", notice, action)));
  };
  const auto closed = [&] {
    return VariantPtr(g_variant_ref_sink(g_variant_new("(uu)", notice, 2u)));
  };

  // Reports as the bus would hand them over, past its own filter: only the owner's count.
  const std::string owner = server.unique_name();
  // Even the service's well-known name is refused as a sender: the bus stamps signals with the
  // unique name of the connection that sent them.
  for (const char* sender : {":1.999", "", kName}) {
    notifier().server_signal(sender, "ActionInvoked", params("sahte").get());
    notifier().server_signal(sender, "NotificationClosed", closed().get());
  }
  EXPECT_TRUE(acted.empty());

  // Well-typed signals from another connection on the bus.
  auto stranger = connect();
  g_dbus_connection_emit_signal(stranger.get(), nullptr, kPath, kName, "ActionInvoked",
                                params("yabancı").get(), nullptr);
  g_dbus_connection_emit_signal(stranger.get(), nullptr, kPath, kName, "NotificationClosed",
                                closed().get(), nullptr);
  g_dbus_connection_flush_sync(stranger.get(), nullptr, nullptr);
  // Time for the signals to arrive, since nothing happening can only be seen by waiting.
  spin_for(200ms);
  EXPECT_TRUE(acted.empty());

  // The server's own click still counts: the stranger's close ended nothing.
  server.emit("ActionInvoked", g_variant_new("(us)", notice, "default"));
  ASSERT_TRUE(spin_until([&] { return !acted.empty(); }));
  EXPECT_EQ(acted, std::vector<std::string>{std::to_string(notice) + " default"});
  // A second action on the same notice is still reported, so a click alone does not end it. The
  // direct call runs the handler before it returns, hence no wait.
  notifier().server_signal(owner.c_str(), "ActionInvoked", params("ikinci").get());
  EXPECT_EQ(acted.back(), std::to_string(notice) + " ikinci");

  // Once the server ended it, its later clicks are not ours.
  server.emit("NotificationClosed", g_variant_new("(uu)", notice, 2u));
  server.emit("ActionInvoked", g_variant_new("(us)", notice, "geç"));
  spin_for(200ms);
  // Still only the two accepted ones, "default" and "ikinci".
  EXPECT_EQ(acted.size(), 2u);
}

}  // namespace
}  // namespace orvan::gtk
