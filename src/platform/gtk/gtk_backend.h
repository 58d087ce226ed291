// Entry to the Linux backend, used by the process entry only.
#pragma once

#include "platform/platform.h"

namespace orvan::gtk {

class GtkBackend final : public platform::Backend {
 public:
  std::unique_ptr<platform::InstanceGuard> claim_single_instance(
      std::string_view identifier, const std::string& message) override;
  std::unique_ptr<platform::Platform> start(std::string& error) override;
};

}  // namespace orvan::gtk
