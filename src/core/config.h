// The fixed configuration baked into the executable: identity, deployment values and the
// names every part of the shell agrees on.
#pragma once

#include <string_view>

namespace orvan::config {

inline constexpr std::string_view kProductName = "Orvan Desktop";
// Deployment values, set when the build is configured (build_config.cpp.in).
extern const std::string_view kVersion;
// The processor the build is for, as the kernel names it ("x86_64", "aarch64", …).
extern const std::string_view kTargetArch;
inline constexpr std::string_view kIdentifier = "dev.orvan.desktop";
inline constexpr std::string_view kPackageName = "orvan-desktop";

extern const std::string_view kServiceOrigin;
extern const std::string_view kDefaultServerUrl;
extern const std::string_view kApiOrigin;
// Origin patterns of the deployment's sign-in pages, separated by spaces, commas or semicolons;
// empty: none.
extern const std::string_view kLoginOrigins;
// Updates: the release manifest's address, the key its artifacts are signed with (Base64 of a
// minisign public-key file) and the certificate authorities the update server is checked
// against (a PEM file; empty: the system's).
extern const std::string_view kUpdateEndpoint;
extern const std::string_view kUpdatePublicKey;
extern const std::string_view kUpdateCaFile;
// A Debian package's update: pkexec runs the installation helper the package installs.
extern const std::string_view kUpdatePkexec;
extern const std::string_view kUpdateHelper;

// Scheme under which the embedded pages are served. Not "orvan": that one is the
// deep-link scheme handed to us by the desktop.
inline constexpr std::string_view kLocalScheme = "orvan-app";
inline constexpr std::string_view kLocalHost = "app";
inline constexpr std::string_view kLocalOrigin = "orvan-app://app";
// The scheme of the links other programs hand the shell ("orvan://quick?q=…").
inline constexpr std::string_view kDeepLinkScheme = "orvan";

// Tag of a second start's hand-over message.
inline constexpr unsigned kHandOverTag = 1542;

// Window labels.
inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kQuickLabel = "quick";
inline constexpr std::string_view kSettingsLabel = "settings";

// The one tray icon's id.
inline constexpr std::string_view kTrayId = "orvan-tray";

// The web process the shell's own pages in the palette and the settings window share. The main
// window shows remote content and never joins it.
inline constexpr std::string_view kLocalPagesProcess = "local-pages";

}  // namespace orvan::config
