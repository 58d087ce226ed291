// The network as the shell meets it: the desktop's word that it may work again, and what is
// wrong with a server's certificate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvan::platform {

// A certificate the connection was refused for: for whom it was made, by whom, when it is
// valid (Unix seconds; 0 when unknown) and what is wrong with it.
struct CertificateProblem {
  std::string host;  // the host the window tried to reach
  std::string subject;
  std::string issuer;
  std::int64_t not_before = 0;
  std::int64_t not_after = 0;
  bool untrusted = false;  // not signed by an authority the system trusts
  bool expired = false;
  bool not_yet_valid = false;
  bool wrong_host = false;  // made for another name
  bool revoked = false;
  bool insecure = false;  // weak algorithm or otherwise unacceptable
};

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
  // Connects to the https `address`'s server and answers, on the UI thread, what is wrong with
  // the certificate it shows, or none when nothing is (or no connection could be made at all,
  // or the address is no https one). Gives up after a few seconds.
  virtual void check_certificate(std::string address,
                                 std::function<void(std::optional<CertificateProblem>)> done) = 0;
};

}  // namespace orvan::platform
