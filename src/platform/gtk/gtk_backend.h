// Entry to the Linux backend, used by the process entry only.
#pragma once

#include "platform/platform.h"

namespace orvan::gtk {

class GtkBackend final : public platform::Backend {
 public:
  std::unique_ptr<platform::InstanceGuard> claim_single_instance(
      const platform::SingleInstanceOptions& options) override;
  std::string activation_token() const override;
  Result<std::unique_ptr<platform::Platform>> start(platform::StartOptions options) override;
};

}  // namespace orvan::gtk
