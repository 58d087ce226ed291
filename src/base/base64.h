// Base64 as RFC 4648 writes it, with padding: binary data inside text (data URLs, JSON).
#pragma once

#include <string>
#include <string_view>

namespace orvan::base64 {

std::string encode(std::string_view bytes);

}  // namespace orvan::base64
