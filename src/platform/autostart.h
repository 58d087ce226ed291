// Starting the program when the user logs in to the desktop.
#pragma once

#include "base/result.h"

namespace orvan::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  // Whether the desktop starts this program at login.
  virtual Result<bool> autostart_enabled() = 0;
  // Registers the running executable, without arguments, to start at login.
  virtual Result<> enable_autostart() = 0;
  // Removes the registration; nothing to remove is no failure.
  virtual Result<> disable_autostart() = 0;
};

}  // namespace orvan::platform
