/*
 * Exercises the update path from the manifest request to the start of the new program. The Updater
 * tests replace the network and the installer with recording fakes, while signatures come from
 * real minisign keys, so check and download_and_install run their own parsing and verification.
 * The later tests cover what follows a verified download: DebInstaller handing its input to a
 * helper command, running and starting real processes, and choosing an installer and lasting paths
 * from the place the program runs in. The last one checks the options built into the program.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/result.h"
#include "support/temp_dir.h"
#include "update/deb_helper.h"
#include "update/helper_input.h"
#include "update/minisign.h"
#include "update/tools.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;
using test_support::ScopedTempDir;

// Answers by address; records every request.
class FakeHttp : public HttpClient {
 public:
  // The request is stored before the lookup, so requests that fail are recorded too. An address
  // without an answer acts like an unreachable host, which also exposes a wrongly built address.
  Result<HttpResponse> get(const HttpRequest& request) override {
    requests.push_back(request);
    const auto it = answers.find(request.url);
    if (it == answers.end()) return error("Could not resolve host: " + request.url);
    return it->second;
  }
  // Keyed by the exact address, so a test has to register the final form with its placeholders
  // filled in.
  std::map<std::string, HttpResponse> answers;
  std::vector<HttpRequest> requests;
};

class RecordingInstaller : public Installer {
 public:
  // The view is copied into a string because the downloaded bytes need not outlive this call. The
  // returned path is made from the version, so a test can tell that the updater passes on the
  // installer's answer.
  Result<fs::path> install(const Update& update, std::string_view bytes) override {
    installed.emplace_back(update.version, std::string(bytes));
    return fs::path("/opt/orvan") / update.version;
  }
  std::vector<std::pair<std::string, std::string>> installed;
};

constexpr const char* kEndpoint = "https://u.example/updates/latest.json";

// The last field, the announced length, stays empty, so these answers give the updater no length
// to compare with the body.
HttpResponse ok(std::string body) {
  return HttpResponse{200, "OK", std::move(body), std::nullopt};
}

// GoogleTest builds a new fixture object for each test, so requests, answers and installations
// start empty, while the key pairs are static and shared by the whole suite.
class UpdaterTest : public test::SigningKeysTest {
 protected:
  // Every updater made here shares the test's http_ and installer_, so a test may call this
  // repeatedly and still look at one common record. The current version is 0.3.0, against which
  // the manifests are judged.
  Updater make(ArtifactKind kind = ArtifactKind::deb) {
    UpdaterOptions options;
    options.endpoint = kEndpoint;
    options.public_key = key_->public_base64();
    options.current_version = "0.3.0";
    options.kind = kind;
    auto updater = Updater::create(options, http_, installer_);
    EXPECT_TRUE(updater) << updater.error();
    return std::move(updater).value();
  }

  // Without a key it signs with key_, whose public half make() configures; passing other_ gives a
  // well-formed signature that the updater has to refuse. The result is Base64 of the whole
  // signature file, the form a manifest carries.
  std::string signature(const std::string& bytes, const test::MinisignKey* key = nullptr) {
    return test::base64((key ? key : key_.get())->sign(dir_->path(), bytes));
  }

  void serve_manifest(const std::string& json) { http_->answers[kEndpoint] = ok(json); }

  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>();
  std::shared_ptr<RecordingInstaller> installer_ = std::make_shared<RecordingInstaller>();
};

TEST_F(UpdaterTest, CreateRefusesBadConfiguration) {
  // This unchanged set must be accepted first. Each copy below then spoils one field, so the
  // refusal can only be due to that field.
  UpdaterOptions options{kEndpoint, key_->public_base64(), "0.3.0", ArtifactKind::deb};
  EXPECT_TRUE(Updater::create(options, http_, installer_));
  auto http = options;
  http.endpoint = "http://u.example/updates/latest.json";
  EXPECT_TRUE(error_of(Updater::create(http, http_, installer_))
                  ->starts_with("the update endpoint must be an https address"));
  auto key = options;
  key.public_key = "abc";
  EXPECT_TRUE(error_of(Updater::create(key, http_, installer_))
                  ->starts_with("the update public key cannot be read"));
  auto version = options;
  version.current_version = "three";
  EXPECT_FALSE(Updater::create(version, http_, installer_));
}

TEST_F(UpdaterTest, CheckRequestFillsPlaceholdersAndAsksForJson) {
  // Placeholders are filled in both when written with plain braces and when the braces are
  // percent-encoded, as %7B%7B and %7D%7D.
  UpdaterOptions options{
      "https://u.example/{{target}}/{{arch}}/{{bundle_type}}/%7B%7Bcurrent_version%7D%7D",
      key_->public_base64(), "0.3.0", ArtifactKind::bundle};
  auto updater = Updater::create(options, http_, installer_).value();
  // Only the completely filled address has an answer. Any placeholder left over or filled
  // differently would end in the fake's unresolved-host error instead of the empty result expected
  // below.
  http_->answers["https://u.example/linux/x86_64/bundle/0.3.0"] =
      HttpResponse{204, "No Content", "", 0};
  EXPECT_EQ(updater.check().value(), std::nullopt);
  ASSERT_EQ(http_->requests.size(), 1u);
  EXPECT_EQ(http_->requests[0].accept, "application/json");
  // 1 << 20 is 1048576 bytes, the limit asked for when fetching a manifest; a package download
  // gets a larger one.
  EXPECT_EQ(http_->requests[0].max_body, 1u << 20);
}

TEST_F(UpdaterTest, CheckOutcomes) {
  const std::string entry = R"({"url": "https://u.example/a.deb", "signature": "c2ln"})";
  // At most one of `version` and `error` is set. With both empty, the check must succeed and
  // report that there is no update.
  struct Case {
    const char* what;
    std::optional<HttpResponse> response;  // none: the host is unreachable
    std::optional<std::string> version;    // the update found
    std::optional<std::string> error;      // or the error's beginning
  };
  // Manifests come in two shapes here: a `platforms` object with one entry per target, or `url`
  // and `signature` at the top level. The case "other platform, not newer" offers 0.1.0 and still
  // expects an error, so a missing platform entry is reported even when the version would not have
  // been installed.
  const Case cases[] = {
      {"newer patch with a v",
       ok(R"({"version": "v0.3.1", "platforms": {"linux-x86_64": )" + entry + "}}"),
       "0.3.1",
       {}},
      {"same version",
       ok(R"({"version": "0.3.0", "platforms": {"linux-x86_64": )" + entry + "}}"),
       {},
       {}},
      {"lower version",
       ok(R"({"version": "0.2.9", "platforms": {"linux-x86_64": )" + entry + "}}"),
       {},
       {}},
      {"pre-release of the current",
       ok(R"({"version": "0.3.0-rc.1", "url": "https://u.example/a", "signature": "s"})"),
       {},
       {}},
      {"204", HttpResponse{204, "No Content", "", 0}, {}, {}},
      {"500",
       HttpResponse{500, "Internal Server Error", "{}", {}},
       {},
       "Could not fetch a valid release JSON from the remote"},
      {"404",
       HttpResponse{404, "Not Found", "", {}},
       {},
       "Could not fetch a valid release JSON from the remote"},
      {"unreachable", std::nullopt, {}, "Could not resolve host"},
      {"not JSON", ok("<html>"), {}, "[json.exception.parse_error"},
      {"no url",
       ok(R"({"version": "9.0.0", "signature": "s"})"),
       {},
       "the `url` field was not set on the updater response"},
      {"other platform, not newer",
       ok(R"({"version": "0.1.0", "platforms": {"windows-x86_64": )" + entry + "}}"),
       {},
       "None of the fallback platforms [\"linux-x86_64-deb\", \"linux-x86_64\"]"},
      {"bad date",
       ok(R"({"version": "1.0.0", "pub_date": "soon", "url": "https://u.example/a", "signature": "s"})"),
       {},
       "invalid value for `pub_date`: "},
  };
  for (const auto& c : cases) {
    // Without this, the answer of the case before would still be served and the unreachable case
    // could not occur.
    http_->answers.clear();
    if (c.response) http_->answers[kEndpoint] = *c.response;
    const auto result = make().check();
    // An expected error ends the case here, since the value of a failed result must not be read
    // below.
    if (c.error) {
      ASSERT_FALSE(result) << c.what;
      EXPECT_TRUE(result.error().starts_with(*c.error)) << c.what << ": " << result.error();
      continue;
    }
    ASSERT_TRUE(result) << c.what << ": " << result.error();
    // A successful check holds an optional update. This reduces it to an optional version, so "no
    // update" and "this version" are compared in one step.
    EXPECT_EQ(result->has_value() ? std::optional((*result)->version) : std::nullopt, c.version)
        << c.what;
  }
}

TEST_F(UpdaterTest, ThreePartKeyWinsOverTwoPartKey) {
  // Both keys fit a Debian package, and the more specific one is listed second, so taking the
  // first match in the text would choose the wrong address.
  serve_manifest(
      R"({"version": "0.4.0", "notes": "Düzeltmeler", "pub_date": "2026-12-01T00:00:00Z", "platforms": {
      "linux-x86_64": {"url": "https://u.example/two.zip", "signature": "2"},
      "linux-x86_64-deb": {"url": "https://u.example/three.deb", "signature": "3"}}})");
  const auto deb = make(ArtifactKind::deb).check().value();
  ASSERT_TRUE(deb);
  EXPECT_EQ(deb->url, "https://u.example/three.deb");
  EXPECT_EQ(deb->signature, "3");
  EXPECT_EQ(deb->notes, "Düzeltmeler");
  EXPECT_EQ(deb->date, "2026-12-01T00:00:00Z");
  // With no three-part entry for their kind, these two fall back to linux-x86_64. They must not be
  // given the Debian package.
  EXPECT_EQ(make(ArtifactKind::unknown).check().value()->url, "https://u.example/two.zip");
  EXPECT_EQ(make(ArtifactKind::bundle).check().value()->url, "https://u.example/two.zip");
}

TEST_F(UpdaterTest, DownloadVerifiesThenInstalls) {
  // The text begins with the archive mark of a Debian package. That matters because the updater
  // also checks the format after the signature, not only the signature.
  const std::string package = "!<arch>\ndebian-binary   release";
  http_->answers["https://u.example/a.deb"] = HttpResponse{200, "OK", package, package.size()};
  const Update update{"0.4.0", {}, {}, "https://u.example/a.deb", signature(package)};
  const auto installed = make().download_and_install(update);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "/opt/orvan/0.4.0");  // what the installer answered
  // Exactly one call, carrying the same version and the same bytes that were signed.
  ASSERT_EQ(installer_->installed.size(), 1u);
  EXPECT_EQ(installer_->installed[0], std::make_pair(std::string("0.4.0"), package));
  EXPECT_EQ(http_->requests.back().accept, "application/octet-stream");
  // 300 << 20 is 314572800 bytes, or 300 MiB.
  EXPECT_EQ(http_->requests.back().max_body, 300u << 20);
}

TEST_F(UpdaterTest, RefusedDownloadsInstallNothing) {
  const std::string package = "!<arch>\ndebian-binary   release";
  // Begins with the mark of a zip file, the wrong format for the deb updater used below.
  const std::string zip = "PK\x03\x04 a zip";
  struct Case {
    const char* what;
    HttpResponse response;
    std::string signature;
    std::string error;
  };
  // Each case is correct except for one thing. The short download, for instance, has 31 bytes with
  // a valid signature but announces 41, so only the length can be at fault; the zip is signed with
  // the right key, so only its format can.
  const Case cases[] = {
      {"status", HttpResponse{404, "Not Found", "", {}}, signature(package),
       "Download request failed with status: 404 Not Found"},
      {"status without reason", HttpResponse{599, "", "", {}}, signature(package),
       "Download request failed with status: 599"},
      {"shorter than announced", HttpResponse{200, "OK", package, package.size() + 10},
       signature(package), "the download has"},
      {"other key", HttpResponse{200, "OK", package, {}}, signature(package, other_.get()),
       std::string(minisign::kWrongKey)},
      {"tampered", HttpResponse{200, "OK", package + "x", {}}, signature(package),
       std::string(minisign::kVerificationFailed)},
      {"signature not Base64", HttpResponse{200, "OK", package, {}}, "%%%",
       "the signature could not be decoded"},
      {"signed but of the wrong format", HttpResponse{200, "OK", zip, {}}, signature(zip),
       "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    http_->answers["https://u.example/a.deb"] = c.response;
    const Update update{"0.4.0", {}, {}, "https://u.example/a.deb", c.signature};
    const auto result = make(ArtifactKind::deb).download_and_install(update);
    ASSERT_FALSE(result) << c.what;
    EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
  }
  // The installer is shared by all the updaters of the loop, so this one check covers every case.
  EXPECT_TRUE(installer_->installed.empty());
}

// Records what pkexec would be handed: its arguments and what its standard input holds, and
// whether anyone could still change that input.
class FakeRunner : public CommandRunner {
 public:
  Result<int> run(const std::vector<std::string>& argv, int input_fd) override {
    this->argv = argv;
    // Returns -1 for a descriptor that cannot carry seals, such as a pipe. F_SEAL_WRITE forbids
    // changes to the content and F_SEAL_SEAL fixes the set of seals. The trial write then confirms
    // that the kernel really refuses, and it runs only if both seals are present.
    const int seals = ::fcntl(input_fd, F_GET_SEALS);
    sealed = seals >= 0 && (seals & F_SEAL_WRITE) && (seals & F_SEAL_SEAL) &&
             ::write(input_fd, "x", 1) < 0;
    // The input has to be read during the call, because the caller may close the descriptor once
    // run returns.
    auto read = read_all_input(input_fd, 1 << 20);
    input = read ? *read : "";
    return status;
  }
  // The exit status that run reports; tests set it to play a helper or pkexec that fails.
  int status = 0;
  std::vector<std::string> argv;
  bool sealed = false;
  std::string input;
};

TEST(DebInstaller, HandsTheVerifiedBytesToTheHelperThroughASealedInput) {
  auto runner = std::make_shared<FakeRunner>();
  DebInstaller installer(
      runner, {"/usr/bin/pkexec", "/usr/libexec/orvan-desktop/helper", "/usr/bin/orvan-desktop"});
  // The version has a leading v and the signature is Base64, as in a manifest. The helper's input
  // must hold 0.4.0 and the decoded text, as the checks below show.
  const Update update{"v0.4.0", {}, {}, "https://u.example/a.deb", test::base64("signature text")};
  const auto installed = installer.install(update, "!<arch>\npackage");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "/usr/bin/orvan-desktop");  // replaced in place, started again
  // No file path for anyone to swap: only the helper, which takes nothing from its caller.
  EXPECT_EQ(runner->argv,
            (std::vector<std::string>{"/usr/bin/pkexec", "/usr/libexec/orvan-desktop/helper"}));
  EXPECT_TRUE(runner->sealed);
  // Reading the recorded input with the helper's own parser ties the two sides together: a change
  // of the format in only one of them fails here.
  const auto input = read_helper_input(runner->input);
  ASSERT_TRUE(input) << input.error();
  EXPECT_EQ(input->version, "0.4.0");
  EXPECT_EQ(input->signature, "signature text");
  EXPECT_EQ(input->package, "!<arch>\npackage");

  // Status 126 has a message of its own, about missing authorisation. Other failures, such as 1
  // below, are reported with their number.
  runner->status = 126;
  EXPECT_EQ(error_of(installer.install(update, "!<arch>\n")),
            "the installation was not authorised");
  runner->status = 1;
  EXPECT_EQ(error_of(installer.install(update, "!<arch>\n")),
            "the installation helper ended with status 1");
  auto unsigned_update = update;
  unsigned_update.signature = "not base64";
  EXPECT_FALSE(installer.install(unsigned_update, "!<arch>\n"));
}

TEST(ProcessRunner, ReportsExitStatusAndRefusesRelativePrograms) {
  auto runner = make_process_runner();
  // A nonzero exit is a value and not an error; errors are kept for programs that cannot be run at
  // all, as in the last two lines.
  EXPECT_EQ(runner->run({"/bin/sh", "-c", "exit 3"}).value(), 3);
  EXPECT_EQ(runner->run({"/bin/true"}).value(), 0);
  // A program of this name would normally be found through PATH, but only absolute paths are
  // accepted.
  EXPECT_FALSE(runner->run({"true"}));
  EXPECT_FALSE(runner->run({"/nonexistent/program"}));
}

TEST(StartProgram, StartsTheNewVersionInASessionOfItsOwn) {
  ScopedTempDir temp;
  // Field 2 of the stat file is the command name in parentheses. A space in the name would shift
  // the fields that cut counts, so the script's name has none.
  const fs::path program = temp.path() / "program";
  const fs::path out = temp.path() / "session";
  // Field 6 of /proc/PID/stat is the session id; then the open descriptors, one per line.
  test::write_file(program, "#!/bin/sh\n{ cut -d' ' -f6 /proc/$$/stat; ls /proc/$$/fd; } > " +
                                out.string() + ".part && mv " + out.string() + ".part " +
                                out.string() + "\n");
  // write_file sets no execute permission, and without it the script could not be started.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // A descriptor of ours without close-on-exec, as a library might leave one, at a number the
  // shell's own descriptors do not take.
  const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // F_DUPFD returns the lowest free number from 100 up, and the copy does not inherit
  // close-on-exec. A plain exec would therefore hand it to the new program.
  const int leaked = ::fcntl(opened, F_DUPFD, 100);
  ::close(opened);
  ASSERT_GE(leaked, 100);
  // Our copy stays open until this returns, so it is there to be inherited unless start_program
  // prevents it.
  const auto started = start_program(program);
  ::close(leaked);
  ASSERT_EQ(error_of(started), std::nullopt);
  // start_program does not wait for the program, so the test polls: 500 times 10 ms, about 5
  // seconds at most.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) ::usleep(10000);
  ASSERT_TRUE(fs::exists(out));
  std::istringstream lines(test::read_file(out));
  std::string session;
  std::getline(lines, session);
  // The same session id as ours would mean that the program still belongs to the session of the
  // process that started it.
  EXPECT_NE(std::stol(session), static_cast<long>(::getsid(0)));
  std::vector<int> descriptors;
  for (std::string fd; std::getline(lines, fd);) descriptors.push_back(std::stoi(fd));
  // Finding descriptor 0 shows that the list was really read; otherwise the absence of the leaked
  // number would prove nothing.
  EXPECT_NE(std::find(descriptors.begin(), descriptors.end(), 0), descriptors.end());
  EXPECT_EQ(std::find(descriptors.begin(), descriptors.end(), leaked), descriptors.end());

  // Both failures must reach the caller: a relative path, and an absolute one where no file
  // exists.
  EXPECT_FALSE(start_program("program"));
  EXPECT_FALSE(start_program(temp.path() / "missing"));
}

TEST(InstallerFor, FollowsTheKindAndTheBundleLayout) {
  ScopedTempDir temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "0.3.0/bin");
  // The link target is relative and is resolved against root, giving the layout of a bundle: one
  // folder per version, and `current` naming the active one.
  fs::create_symlink("0.3.0", root / "current");
  const fs::path bundled = root / "0.3.0/bin/orvan-desktop";

  // The package's program is started again where it was, also after an upgrade replaced it.
  for (const fs::path& running : {fs::path("/usr/bin/orvan-desktop"),
                                  fs::path("/usr/bin/orvan-desktop (deleted)"), fs::path()}) {
    const auto deb = installer_for(ArtifactKind::deb, running);
    // The cast gives null for any other kind of installer, so it checks the type as well as giving
    // access to the paths.
    const auto* installer = dynamic_cast<DebInstaller*>(deb.get());
    ASSERT_NE(installer, nullptr) << running;
    EXPECT_EQ(installer->paths().program, "/usr/bin/orvan-desktop") << running;
    EXPECT_EQ(installer->paths().pkexec, "/usr/bin/pkexec");
    EXPECT_EQ(installer->paths().helper, "/usr/libexec/orvan-desktop/orvan-desktop-update");
  }
  // Here the program lies at <version>/bin under a root whose `current` link names that version,
  // and a bundle installer is returned.
  EXPECT_NE(dynamic_cast<BundleInstaller*>(installer_for(ArtifactKind::bundle, bundled).get()),
            nullptr);
  // Not the layout the bundle installer switches: nothing to install with.
  for (const fs::path& elsewhere :
       {fs::path("/usr/bin/orvan-desktop"), root / "0.3.0/orvan-desktop",
        root / "v0.3.0/bin/orvan-desktop", root / "latest/bin/orvan-desktop"}) {
    // The refused places are a path outside the bundle, one without bin, and folders named v0.3.0
    // and latest. A null result lets the caller see that it cannot install by itself.
    EXPECT_EQ(installer_for(ArtifactKind::bundle, elsewhere), nullptr) << elsewhere;
  }
  // The same path gave an installer above, so the `current` link is a required part of the layout
  // and not just the folder names.
  fs::remove(root / "current");
  EXPECT_EQ(installer_for(ArtifactKind::bundle, bundled), nullptr);
  EXPECT_EQ(installer_for(ArtifactKind::unknown, bundled), nullptr);
}

TEST(StablePaths, StartAtLoginNamesWhatUpdatesKeep) {
  ScopedTempDir temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "0.3.0/bin");
  fs::create_symlink("0.3.0", root / "current");
  const auto bundle = stable_paths(ArtifactKind::bundle, root / "0.3.0/bin/orvan-desktop");
  // The path goes through `current` and not through 0.3.0, so a login entry still finds the
  // program after the link is moved to another version.
  EXPECT_EQ(bundle.program, root / "current/bin/orvan-desktop");
  EXPECT_EQ(bundle.installation, root);
  // Linux adds " (deleted)" to the path of a running program whose file was replaced. The suffix
  // has to go, or the login entry would name a file that does not exist.
  const auto deb = stable_paths(ArtifactKind::deb, "/usr/bin/orvan-desktop (deleted)");
  EXPECT_EQ(deb.program, "/usr/bin/orvan-desktop");
  EXPECT_EQ(deb.installation, fs::path());
  for (const auto kind : {ArtifactKind::bundle, ArtifactKind::unknown}) {
    // This path has no version folder, so even the bundle kind leaves it unchanged and names no
    // installation folder.
    const auto plain = stable_paths(kind, "/home/u/build/src/orvan-desktop");
    EXPECT_EQ(plain.program, "/home/u/build/src/orvan-desktop");
    EXPECT_EQ(plain.installation, fs::path());
  }
}

TEST(ConfiguredOptions, ComeFromTheBuild) {
  const auto options = configured_options("bundle");
  EXPECT_EQ(options.kind, ArtifactKind::bundle);
  EXPECT_EQ(configured_options("").kind, ArtifactKind::unknown);
  EXPECT_TRUE(options.endpoint.starts_with("https://"));
  // This version and the one in the product token below are written out, so both lines must change
  // when the version of the build does.
  EXPECT_EQ(options.current_version, "0.3.0");
  EXPECT_EQ(product_token(), "orvan-desktop/0.3.0");
  // Decoding the built-in key here makes a mistyped one fail in the tests and not at the first
  // update check.
  EXPECT_TRUE(minisign::decode_public_key(options.public_key)) << options.public_key;
  // Create accepts a null installer, which fits installer_for returning null where nothing can be
  // installed.
  EXPECT_TRUE(Updater::create(options, std::make_shared<FakeHttp>(), nullptr));
}

}  // namespace
}  // namespace orvan::update
