/*
 * Finds a newer release, fetches its artifact and passes it to the installer that fits how this
 * program was packaged. The free functions turn the build's configuration and the running
 * executable's path into options, an installer and start paths. Updater::create validates these
 * before an Updater exists. From then on check turns the manifest into an Update, download uses
 * that Update's address and signature, and download_and_install hands the verified bytes on. The
 * Updater keeps nothing between calls, so the Update carries all that the later steps need from
 * the check.
 */
#include "update/updater.h"

#include "core/config.h"
#include "update/endpoint.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "url/url.h"

namespace orvan::update {
namespace {

// Used both for the endpoint's {{target}} and for the manifest's platform keys, so a change here
// must suit the server's addresses and its "platforms" entries.
constexpr std::string_view kTarget = "linux";

}  // namespace

// The size limits and timeouts keep the defaults of UpdaterOptions.
UpdaterOptions configured_options(std::string_view artifact_kind) {
  UpdaterOptions options;
  options.endpoint = std::string(config::kUpdateEndpoint);
  options.public_key = std::string(config::kUpdatePublicKey);
  options.current_version = std::string(config::kVersion);
  options.kind = artifact_kind_from_name(artifact_kind);
  return options;
}

std::string product_token() {
  return std::string(config::kPackageName) + "/" + std::string(config::kVersion);
}

namespace {

namespace fs = std::filesystem;

// The package replaces the executable where it is; without its path, where it installs it.
// Once replaced under the running shell (by an upgrade of the system's), the link names
// "PATH (deleted)"; the new executable is at PATH.
fs::path package_program(const fs::path& executable) {
  constexpr std::string_view kReplaced = " (deleted)";
  // An empty path, as configured_updater passes when the link cannot be read, is not absolute and
  // so takes the /usr/bin path.
  fs::path program = executable.is_absolute()
                         ? executable
                         : fs::path("/usr/bin") / std::string(config::kPackageName);
  if (const std::string text = program.string(); text.ends_with(kReplaced)) {
    program = text.substr(0, text.size() - kReplaced.size());
  }
  return program;
}

// A bundle runs as ROOT/<version>/bin/orvan-desktop, with ROOT/current naming the version.
std::optional<fs::path> bundle_root(const fs::path& executable) {
  // For /opt/app/1.2.0/bin/orvan-desktop the version folder is /opt/app/1.2.0 and the root
  // /opt/app. An empty path fails this first test.
  if (executable.parent_path().filename() != "bin") return std::nullopt;
  const fs::path version_dir = executable.parent_path().parent_path();
  const fs::path root = version_dir.parent_path();
  std::error_code ec;
  // With the error code, is_symlink answers false instead of throwing when "current" is missing.
  // The link's target is not compared, so a version still running after "current" has moved on
  // finds its root too.
  if (!is_version_folder_name(version_dir.filename().string()) ||
      !fs::is_symlink(root / "current", ec)) {
    return std::nullopt;
  }
  return root;
}

}  // namespace

std::shared_ptr<Installer> installer_for(ArtifactKind kind, const fs::path& executable) {
  if (kind == ArtifactKind::deb) {
    return std::make_shared<DebInstaller>(
        make_process_runner(),
        DebInstaller::Paths{std::string(config::kUpdatePkexec), std::string(config::kUpdateHelper),
                            package_program(executable)});
  }
  // A null installer is a valid answer: create accepts it, and check and download work without
  // one.
  if (kind != ArtifactKind::bundle) return nullptr;
  const auto root = bundle_root(executable);
  return root ? std::make_shared<BundleInstaller>(*root) : nullptr;
}

StablePaths stable_paths(ArtifactKind kind, const fs::path& executable) {
  if (kind == ArtifactKind::deb) return {package_program(executable), {}};
  if (kind == ArtifactKind::bundle) {
    if (const auto root = bundle_root(executable)) {
      // The path goes through the link and not the version folder, so it stays valid when
      // "current" names another version.
      return {*root / "current" / kBundleProgram, *root};
    }
  }
  // A bundle whose folder layout was not recognised ends here too.
  return {executable, {}};
}

StablePaths stable_paths_of_running(ArtifactKind kind) {
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without this return, an empty path would give a Debian build the /usr/bin fallback instead of
  // empty paths.
  if (ec) return {};
  return stable_paths(kind, executable);
}

Result<Updater> configured_updater(std::string_view artifact_kind) {
  UpdaterOptions options = configured_options(artifact_kind);
  CurlOptions curl;
  curl.user_agent = product_token();
  curl.ca_file = std::string(config::kUpdateCaFile);
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Must come before options is moved into create, since it reads the kind.
  auto installer = installer_for(options.kind, executable);
  return Updater::create(std::move(options), make_curl_client(std::move(curl)),
                         std::move(installer));
}

Result<Updater> Updater::create(UpdaterOptions options, std::shared_ptr<HttpClient> http,
                                std::shared_ptr<Installer> installer) {
  const auto endpoint = url::parse(options.endpoint);
  // Parsed with its placeholders still in place; check fills them for each request.
  if (!endpoint || endpoint->scheme() != "https") {
    return error("the update endpoint must be an https address: \"" + options.endpoint + "\"");
  }
  // The decoded key is dropped: this only makes a bad key fail early, and download decodes the
  // Base64 again.
  if (auto key = minisign::decode_public_key(options.public_key); !key) {
    return error("the update public key cannot be read: " + key.error());
  }
  auto current = parse_version(options.current_version);
  if (!current) return error("the current version cannot be read: " + current.error());
  if (!http) return error("no HTTP client");
  return Updater(std::move(options), std::move(current.value()), std::move(http),
                 std::move(installer));
}

Result<std::optional<Update>> Updater::check(std::stop_token stop) const {
  const EndpointValues values{options_.current_version, std::string(kTarget),
                              std::string(config::kTargetArch),
                              std::string(artifact_kind_name(options_.kind))};
  // The request's fields are set by position, so this list must follow the member order of
  // HttpRequest.
  auto response =
      http_->get({fill_endpoint(options_.endpoint, values), "application/json",
                  options_.max_manifest_size, options_.manifest_timeout_seconds, std::move(stop)});
  if (!response) return Error{response.error()};
  // Tested before the range below, which includes 204; otherwise the reply would go to
  // read_manifest as if it held a manifest.
  if (response->status == 204) return std::optional<Update>();
  if (response->status < 200 || response->status > 299) return error(std::string(kFetchFailed));

  auto manifest = read_manifest(response->body);
  if (!manifest) return Error{manifest.error()};
  // Looked up for every manifest, newer or not: a manifest without this platform is an error.
  auto entry = find_platform(
      *manifest, platform_keys(kTarget, config::kTargetArch, artifact_kind_name(options_.kind)));
  if (!entry) return Error{entry.error()};
  // With 0.3.0 running, a manifest for 0.3.0 or 0.3.0-rc.1 yields an empty optional, which is a
  // success, and one for 0.3.1 yields an Update.
  if (!is_newer(manifest->version, current_)) return std::optional<Update>();
  return std::optional<Update>(Update{manifest->version_text, manifest->notes, manifest->pub_date,
                                      entry->url, entry->signature});
}

Result<std::string> Updater::download(const Update& update, std::stop_token stop) const {
  auto response = http_->get({update.url, "application/octet-stream", options_.max_download_size,
                              options_.download_timeout_seconds, std::move(stop)});
  if (!response) return Error{response.error()};
  if (response->status < 200 || response->status > 299) {
    std::string text = "Download request failed with status: " + std::to_string(response->status);
    if (!response->reason.empty()) text += " " + response->reason;
    return error(text);
  }
  std::string bytes = std::move(response->body);
  // Skipped when the server announced no length; the signature check still covers the whole body.
  if (response->content_length && *response->content_length != bytes.size()) {
    return error("the download has " + std::to_string(bytes.size()) + " bytes instead of the " +
                 std::to_string(*response->content_length) + " announced");
  }
  // Runs before the format check, so check_format only reads bytes signed with the configured key.
  if (auto verified = minisign::verify_base64(options_.public_key, update.signature, bytes);
      !verified) {
    return Error{verified.error()};
  }
  // A valid signature does not tell the kind, so a signed artifact of another format is refused
  // here, before an installer sees it.
  if (auto format = check_format(options_.kind, bytes); !format) return Error{format.error()};
  return bytes;
}

Result<std::filesystem::path> Updater::download_and_install(const Update& update,
                                                            std::stop_token stop) const {
  // The installer gets no stop token, so a stop request takes effect only during the download.
  auto bytes = download(update, stop);
  if (!bytes) return Error{bytes.error()};
  if (!installer_) return error("this build has no installer for its artifact kind");
  return installer_->install(update, *bytes);
}

}  // namespace orvan::update
