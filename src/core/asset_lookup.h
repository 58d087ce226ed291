// Finds an embedded page asset and restores its bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/embedded_assets.h"

namespace orvan::embedded {

const Asset* find_asset(std::string_view path);
// nullopt when the stored data is damaged.
std::optional<std::string> inflate(const Asset& asset);

}  // namespace orvan::embedded
