// The desktop's word that the network may work again.
#pragma once

#include <functional>

namespace orvan::platform {

enum class NetworkBack {
  Connected,  // the desktop reports a network connection again
  Resumed     // the machine woke from sleep
};

using NetworkBackHandler = std::function<void(NetworkBack)>;

class NetworkWatch {
 public:
  virtual ~NetworkWatch() = default;
  // Called on the UI thread each time; none: nobody is told.
  virtual void set_network_back_handler(NetworkBackHandler handler) = 0;
};

}  // namespace orvan::platform
