// Permission requests of pages as a feature: service pages of the main window are asked about
// (or answered from the remembered answers), everything else is denied; page notifications of
// the web Notification API go to the desktop's notifications; the command reset_permissions
// forgets every remembered answer.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"
#include "host/feature.h"
#include "host/registries.h"
#include "host/service_page.h"
#include "permissions/policy.h"
#include "permissions/store.h"
#include "platform/platform.h"

namespace orvan::permissions {

using host::ServicePage;

// How many requests may wait for the one prompt shown at a time; more are denied.
inline constexpr std::size_t kMaxWaiting = 8;

// Everything runs on the UI thread: the platform's handlers, the prompt's answer, the command.
class Permissions : public host::Feature {
 public:
  Permissions(platform::Platform& platform, ServicePage service_page,
              std::optional<std::filesystem::path> file, const Log& log);
  ~Permissions() override;

  void on_request(const platform::PermissionRequest& request,
                  std::shared_ptr<platform::PermissionAnswer> answer);
  void on_notification(const platform::PageNotification& notification);
  Result<> reset();

 private:
  struct Waiting {
    std::string label;
    std::string origin;
    std::vector<Kind> kinds;
    std::shared_ptr<platform::PermissionAnswer> answer;
  };

  Store& store();
  std::optional<bool> remembered(const std::string& origin, Kind kind);
  void prompt_next();
  void answered(std::uint64_t prompt, platform::Choice choice);

  platform::Platform& platform_;
  ServicePage service_page_;
  std::optional<std::filesystem::path> file_;
  const Log& log_;
  std::optional<Store> store_;  // read when first needed
  // The requests waiting for the user; the first is the one shown while prompt_ is set.
  std::deque<Waiting> waiting_;
  std::optional<std::uint64_t> prompt_;
  std::uint64_t last_prompt_ = 0;
  // A yes given once (not remembered) to notifications: page notifications of that origin are
  // shown until the shell ends or the answers are reset.
  std::set<std::string, std::less<>> notifying_origins_;
  // Held by the prompt's answer: once the feature is gone, an answer does nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The prompt for `origin` asking for `kinds`.
platform::ChoiceDialog prompt_dialog(std::string_view origin, std::span<const Kind> kinds);

host::Installed<Permissions> install(host::Registries& registries, platform::Platform& platform,
                                     ServicePage service_page,
                                     std::optional<std::filesystem::path> roaming_dir,
                                     const Log& log);

}  // namespace orvan::permissions
