#include <gtest/gtest.h>

#include <string>

#include "platform/bus_signals.h"

namespace orvan::platform {
namespace {

constexpr const char* kOwner = ":1.7";

// Who may speak for the service: each row a sender, the owner as known, and the verdict.
struct SenderCase {
  const char* sender;
  const char* owner;
  bool counts;
};
const SenderCase kSenders[] = {
    {":1.7", ":1.7", true},
    // Another connection on the same bus: a program of the user, or a page's helper.
    {":1.8", ":1.7", false},
    {":1.70", ":1.7", false},
    {":1.", ":1.7", false},
    // No owner known (the server has gone, or not yet appeared): nobody counts.
    {":1.7", "", false},
    {"", "", false},
    // No sender (a peer-to-peer connection) is not the owner.
    {"", ":1.7", false},
    // A well-known name is never a sender, and is not an owner either.
    {"org.freedesktop.Notifications", "org.freedesktop.Notifications", false},
    {"org.freedesktop.portal.Desktop", ":1.7", false},
};

TEST(BusSignals, OnlyTheCurrentOwnerOfTheNameCounts) {
  for (const auto& c : kSenders) {
    SCOPED_TRACE(std::string(c.sender) + " / owner " + c.owner);
    EXPECT_EQ(sent_by_owner(c.sender, c.owner), c.counts);
  }
}

// Each signal well-typed, so that only the sender decides: every row of kSenders with every
// signal the shell acts on, of both services.
template <typename Kind, typename Classify>
void expect_only_owner(const std::pair<BusSignal, Kind> (&signals)[2], Classify classify) {
  for (const auto& c : kSenders) {
    for (auto [signal, kind] : signals) {
      signal.sender = c.sender;
      SCOPED_TRACE(std::string(signal.member) + " from " + c.sender + " / owner " + c.owner);
      EXPECT_EQ(classify(signal, c.owner), c.counts ? kind : Kind::Ignored);
    }
  }
}

TEST(BusSignals, SignalsFromAnyoneButTheServiceAreIgnored) {
  const std::pair<BusSignal, NoticeSignal> notices[] = {
      {{"", "ActionInvoked", "(us)"}, NoticeSignal::ActionInvoked},
      {{"", "NotificationClosed", "(uu)"}, NoticeSignal::Closed},
  };
  expect_only_owner(notices, notice_signal);
  const std::pair<BusSignal, ShortcutSignal> shortcuts[] = {
      {{"", "Activated", "(osta{sv})"}, ShortcutSignal::Activated},
      {{"", "ShortcutsChanged", "(oa(sa{sv}))"}, ShortcutSignal::Changed},
  };
  expect_only_owner(shortcuts, shortcut_signal);
}

// From the owner itself: a body of another type, or another member, is no report.
TEST(BusSignals, TheOwnersSignalsOfAnotherTypeOrNameAreIgnored) {
  const std::pair<BusSignal, NoticeSignal> notices[] = {
      {{kOwner, "ActionInvoked", "(is)"}, NoticeSignal::Ignored},
      {{kOwner, "ActionInvoked", "(ss)"}, NoticeSignal::Ignored},
      {{kOwner, "ActionInvoked", "(usu)"}, NoticeSignal::Ignored},
      {{kOwner, "NotificationClosed", "(ui)"}, NoticeSignal::Ignored},
      {{kOwner, "NotificationClosed", "(u)"}, NoticeSignal::Ignored},
      {{kOwner, "ActivationToken", "(us)"}, NoticeSignal::Ignored},
      {{kOwner, "actioninvoked", "(us)"}, NoticeSignal::Ignored},
  };
  for (const auto& [signal, kind] : notices) {
    SCOPED_TRACE(std::string(signal.member) + " " + std::string(signal.signature));
    EXPECT_EQ(notice_signal(signal, kOwner), kind);
  }
  const std::pair<BusSignal, ShortcutSignal> shortcuts[] = {
      {{kOwner, "Activated", "(ssta{sv})"}, ShortcutSignal::Ignored},
      {{kOwner, "Activated", "(os)"}, ShortcutSignal::Ignored},
      {{kOwner, "Deactivated", "(osta{sv})"}, ShortcutSignal::Ignored},
      {{kOwner, "ShortcutsChanged", "(oa(ss))"}, ShortcutSignal::Ignored},
  };
  for (const auto& [signal, kind] : shortcuts) {
    SCOPED_TRACE(std::string(signal.member) + " " + std::string(signal.signature));
    EXPECT_EQ(shortcut_signal(signal, kOwner), kind);
  }
}

}  // namespace
}  // namespace orvan::platform
