// The update check and the download, verification and installation of a newer release.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// The options of this build: the configured endpoint, key, version and artifact kind.
UpdaterOptions configured_options();
// "orvan-desktop/0.3.0".
std::string product_token();

class Updater {
 public:
  // Fails when the endpoint is not an https address, the key cannot be read or the current
  // version is not a semantic version.
  static Result<Updater> create(UpdaterOptions options, std::shared_ptr<HttpClient> http,
                                std::shared_ptr<Installer> installer);

  // Nothing when the release is not newer (or the endpoint answers 204).
  Result<std::optional<Update>> check() const;

  // The artifact's bytes, checked against the announced length, the signature and the format
  // of this build's kind. Nothing of a refused download is kept.
  Result<std::string> download(const Update& update) const;

  // download, then the installer. On success the caller ends the program.
  Result<> download_and_install(const Update& update) const;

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

}  // namespace orvan::update
