// One look at the certificate an https server shows: a TLS connection whose check is recorded
// and never accepted past a fault, then closed. For saying why a server could not be reached.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/network.h"

namespace orvan::gtk {

// Calls `done` once, from the loop, at the latest after `timeout_ms`.
void check_certificate(const std::string& address, unsigned timeout_ms,
                       std::function<void(std::optional<platform::CertificateProblem>)> done);

}  // namespace orvan::gtk
