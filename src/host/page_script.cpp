/*
 * Quotes and escapes a text by having the JSON library serialise it as a string value.
 */
#include "host/page_script.h"

#include <nlohmann/json.hpp>

namespace orvan::host {

std::string js_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvan::host
