// The update check and the download, verification and installation of a newer release.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "update/artifact.h"
#include "update/http.h"
#include "update/installer.h"
#include "update/semver.h"

namespace orvan::update {

inline constexpr std::string_view kFetchFailed =
    "Could not fetch a valid release JSON from the remote";

struct UpdaterOptions {
  std::string endpoint;         // https; may hold the {{…}} placeholders
  std::string public_key;       // Base64 of a minisign public-key file
  std::string current_version;  // "0.3.0"
  ArtifactKind kind = ArtifactKind::unknown;
  std::uint64_t max_manifest_size = 1ull << 20;
  std::uint64_t max_download_size = 300ull << 20;
  long manifest_timeout_seconds = 120;
  long download_timeout_seconds = 3600;
};

// A newer release for this platform.
struct Update {
  std::string version;  // as the manifest writes it, without leading "v"s
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;
};

// The options of this build: the configured endpoint, key and version, and the artifact kind
// the running executable was packaged as ("deb", "bundle"; anything else is unknown).
UpdaterOptions configured_options(std::string_view artifact_kind);
// "orvan-desktop/0.3.0".
std::string product_token();
// The installer of this build's kind: the Debian package hand-off (which replaces `executable`),
// or the bundle installer for the folder that holds `executable`'s version folder
// (ROOT/VERSION/bin/orvan-desktop beside the symlink ROOT/current). Nothing when the kind is
// unknown or the layout is not found.
std::shared_ptr<Installer> installer_for(ArtifactKind kind,
                                         const std::filesystem::path& executable);

// What start at login names, so that it keeps working across updates: ROOT/current/bin/
// orvan-desktop for a bundle (with ROOT as the installation), the package's path for the
// Debian package, otherwise the executable itself.
struct StablePaths {
  std::filesystem::path program;
  std::filesystem::path installation;  // empty unless a bundle
};
StablePaths stable_paths(ArtifactKind kind, const std::filesystem::path& executable);
// The same for the running executable; empty paths when it cannot be found.
StablePaths stable_paths_of_running(ArtifactKind kind);

class Updater {
 public:
  // Fails when the endpoint is not an https address, the key cannot be read or the current
  // version is not a semantic version.
  static Result<Updater> create(UpdaterOptions options, std::shared_ptr<HttpClient> http,
                                std::shared_ptr<Installer> installer);

  // Nothing when the release is not newer (or the endpoint answers 204).
  Result<std::optional<Update>> check(std::stop_token stop = {}) const;

  // The artifact's bytes, checked against the announced length, the signature and the format
  // of this build's kind. Nothing of a refused download is kept.
  Result<std::string> download(const Update& update, std::stop_token stop = {}) const;

  // download, then the installer. On success the caller ends the program and starts the
  // answered one, the new version.
  Result<std::filesystem::path> download_and_install(const Update& update,
                                                     std::stop_token stop = {}) const;

  const UpdaterOptions& options() const { return options_; }

 private:
  Updater(UpdaterOptions options, Version current, std::shared_ptr<HttpClient> http,
          std::shared_ptr<Installer> installer)
      : options_(std::move(options)),
        current_(std::move(current)),
        http_(std::move(http)),
        installer_(std::move(installer)) {}

  UpdaterOptions options_;
  Version current_;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<Installer> installer_;
};

// The updater of this build: configured options, the libcurl client, installer_for the
// running executable.
Result<Updater> configured_updater(std::string_view artifact_kind);

}  // namespace orvan::update
