// The fixed configuration baked into the executable: identity and deployment values.
#pragma once

#include <string_view>

#include "orvan/build_config.h"

namespace orvan::config {

inline constexpr std::string_view kProductName = "Orvan Desktop";
inline constexpr std::string_view kVersion = build::kVersion;
inline constexpr std::string_view kIdentifier = "dev.orvan.desktop";
inline constexpr std::string_view kPackageName = "orvan-desktop";
inline constexpr std::string_view kAuthor = "Orvan";
inline constexpr std::string_view kDescription =
    "Orvan — sohbetle QA'lı yazılım üreten ajan filosu (masaüstü)";

inline constexpr std::string_view kServiceOrigin = build::kServiceOrigin;
inline constexpr std::string_view kDefaultServerUrl = build::kDefaultServerUrl;
inline constexpr std::string_view kApiOrigin = build::kApiOrigin;
inline constexpr std::string_view kUpdateEndpoint = build::kUpdateEndpoint;

// Local fallback service of the start page.
inline constexpr std::string_view kLocalServerUrl = "http://127.0.0.1:48160/";

// Scheme under which the embedded pages are served. Not "orvan": that one is the
// deep-link scheme handed to us by the desktop.
inline constexpr std::string_view kLocalScheme = "orvan-app";
inline constexpr std::string_view kLocalOrigin = "orvan-app://app";

// Window labels.
inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kQuickLabel = "quick";
inline constexpr std::string_view kSettingsLabel = "settings";

}  // namespace orvan::config
