// The libcurl client against a local HTTPS server whose certificate comes from a test CA.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <thread>

#include "support/result.h"
#include "support/temp_dir.h"
#include "update/http.h"
#include "update/tools.h"
#include "update/updater.h"
#include "update/zip_builder.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;
using test_support::error_of;

// One server process and one certificate chain serve the whole suite. The set-up makes a CA, signs
// a server certificate with it and starts a node script whose first output line names its two
// ports. Tests take their client settings from options() and their URLs from request().
class Https : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test_support::ScopedTempDir>();
    const fs::path d = dir_->path();
    const auto p = [&](const char* name) { return (d / name).string(); };
    // The CA signs itself and is marked as a CA, which certificate checks require of an issuer.
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
    test::run_tool({"openssl",
                    "req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:prime256v1",
                    "-nodes",
                    "-keyout",
                    p("ca.key"),
                    "-out",
                    p("ca.pem"),
                    "-days",
                    "2",
                    "-subj",
                    "/CN=Orvan Test CA",
                    "-addext",
                    "basicConstraints=critical,CA:TRUE",
                    "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
    test::run_tool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", p("server.key"), "-out", p("server.csr"), "-subj",
                    "/CN=127.0.0.1"});
    test::write_file(d / "ext.cnf",
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    test::run_tool({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey",
                    p("ca.key"), "-CAcreateserial", "-out", p("server.pem"), "-days", "2",
                    "-extfile", p("ext.cnf")});
    fs::create_directory(d / "root");
    // The size tests rely on this length of exactly 5,000 bytes.
    test::write_file(d / "root" / "artifact.bin", std::string(5000, 'a'));

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe and closes its copy of the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = std::string(ORVAN_TEST_DATA_DIR) + "/fixtures/https_server.mjs";
    std::vector<std::string> args = {"node",  script,          "--cert", p("server.pem"),
                                     "--key", p("server.key"), "--root", p("root")};
    // argv only points into the strings of args, so args must stay unchanged until the spawn is
    // done. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&server_, "node", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end had to be closed before this loop. Otherwise a server that exits
    // without printing would leave read blocked for good, instead of giving end of file and an
    // empty line for the assertion below.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    ASSERT_FALSE(line.empty()) << "the test server did not start";
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    base_ = std::make_unique<std::string>("https://127.0.0.1:" + line.substr(0, space));
    plain_ = std::make_unique<std::string>("http://127.0.0.1:" + line.substr(space + 1));
  }
  static void TearDownTestSuite() {
    // server_ is 0 until a spawn succeeds, and kill with 0 would signal the test's own process
    // group. Waiting after the signal reaps the child.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    base_.reset();
    plain_.reset();
    dir_.reset();
  }

  // Returns a new value each time, so a test can change its copy without affecting the others.
  // Only the suite's own CA is named as trusted.
  static CurlOptions options() {
    CurlOptions o;
    o.user_agent = "orvan-desktop/0.3.0";
    o.ca_file = (dir_->path() / "ca.pem").string();
    return o;
  }
  // The body limit defaults to 1 MiB, far above the 5,000-byte file, so only the tests that set a
  // limit or read an endless body meet it.
  static HttpRequest request(const std::string& path, std::uint64_t max_body = 1 << 20) {
    return HttpRequest{*base_ + path, "application/json", max_body, 30};
  }

  static inline std::unique_ptr<test_support::ScopedTempDir> dir_;
  static inline std::unique_ptr<std::string> base_;
  static inline std::unique_ptr<std::string> plain_;  // a plain-HTTP listener that answers 200
  static inline pid_t server_ = 0;
};

// The server sends the headers it received back as JSON, so the test sees what really went over
// the wire.
TEST_F(Https, SendsAcceptAndProductToken) {
  const auto response = make_curl_client(options())->get(request("/headers"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  const auto seen = nlohmann::json::parse(response->body);
  EXPECT_EQ(seen["accept"], "application/json");
  EXPECT_EQ(seen["userAgent"], "orvan-desktop/0.3.0");
}

TEST_F(Https, ReadsFilesWithTheirLength) {
  const auto response = make_curl_client(options())->get(request("/files/artifact.bin"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, std::string(5000, 'a'));
  EXPECT_EQ(response->content_length, 5000u);
  EXPECT_EQ(response->reason, "OK");
}

// A 404 or 500 is still a response and not an error of the client; judging the status is left to
// the caller.
TEST_F(Https, StatusAndReason) {
  const auto client = make_curl_client(options());
  for (const auto& [code, reason] : std::vector<std::pair<long, std::string>>{
           {204, "No Content"}, {404, "Not Found"}, {500, "Internal Server Error"}}) {
    const auto response = client->get(request("/status/" + std::to_string(code)));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, code);
    EXPECT_EQ(response->reason, reason);
  }
}

TEST_F(Https, TheServerMustBeTrusted) {
  auto o = options();
  o.ca_file = (dir_->path() / "server.csr").string();  // holds no CA: nothing is trusted
  EXPECT_FALSE(make_curl_client(o)->get(request("/headers")));
  o.ca_file.clear();  // the system's store does not know the test CA
  EXPECT_FALSE(make_curl_client(o)->get(request("/headers")));
}

// A redirect to a path on the same HTTPS server is followed. Redirects to plain HTTP or to a file,
// and an endless chain of redirects, come back as errors.
TEST_F(Https, RedirectsOnlyToHttpsAndBounded) {
  const auto client = make_curl_client(options());
  const auto followed = client->get(request("/redirect?to=/files/artifact.bin"));
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->body.size(), 5000u);

  // A plain-HTTP listener that would answer: neither a redirect nor a first request reaches it.
  EXPECT_FALSE(client->get(request("/redirect?to=" + *plain_ + "/files/artifact.bin")));
  EXPECT_FALSE(client->get(request("/redirect?to=file:///etc/passwd")));
  EXPECT_FALSE(client->get(request("/loop")));
  EXPECT_FALSE(client->get(HttpRequest{*plain_ + "/headers", "*/*", 1000, 10}));
  // The HTTPS server reports how many requests its plain listener has seen. Zero shows that the
  // client refused before sending anything, not merely that it discarded an answer.
  const auto reached = client->get(request("/plain-requests"));
  ASSERT_TRUE(reached) << reached.error();
  EXPECT_EQ(reached->body, "0");
}

// The limit is inclusive: the 5,000-byte file fails at 4,999 and passes at 5,000. The endless body
// shows that bytes are counted as they arrive, since a check at the end would never be reached.
TEST_F(Https, SizeCapsHoldWhileReceiving) {
  const auto client = make_curl_client(options());
  EXPECT_EQ(error_of(client->get(request("/files/artifact.bin", 4999))),
            "the response is larger than 4999 bytes");
  EXPECT_EQ(error_of(client->get(request("/endless", 1 << 20))),
            "the response is larger than 1048576 bytes");
  EXPECT_TRUE(client->get(request("/files/artifact.bin", 5000)));
}

// A connection that ends early must be an error; otherwise a truncated download would look like a
// complete, smaller file.
TEST_F(Https, ABodyShorterThanAnnouncedFails) {
  EXPECT_FALSE(make_curl_client(options())->get(request("/short")));
}

TEST_F(Https, ASlowServerIsGivenUp) {
  auto o = options();
  // Asks for at least 100 bytes a second and gives up after about 2 seconds below that. The bound
  // of 10 seconds leaves room for a slow machine.
  o.low_speed_bytes = 100;
  o.low_speed_seconds = 2;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(make_curl_client(o)->get(request("/slow")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Https, AStopRequestEndsTheTransfer) {
  // Declared before the thread that uses it, so it is destroyed only after that thread has been
  // joined.
  std::stop_source stop;
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  auto r = request("/slow");
  r.stop = stop.get_token();
  const auto start = std::chrono::steady_clock::now();
  // The exact text tells a cancellation apart from a transfer given up for being slow.
  EXPECT_EQ(error_of(make_curl_client(options())->get(r)), "the request was cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The whole path over HTTPS: manifest, download, signature, unpacking and the switch.
TEST_F(Https, UpdaterInstallsASignedBundle) {
  const fs::path d = dir_->path();
  const auto key = test::MinisignKey::make(d, "release");
  // The zip entry carries Unix file modes, so the program is entered as an executable regular
  // file. The second entry holds the version of the bundle.
  const std::string zip = test::make_zip({{"bin/orvan-desktop", "new program", S_IFREG | 0755},
                                          {std::string(kBundleVersionFile), "0.4.0\n"}});
  test::write_file(d / "root" / "bundle.zip", zip);
  // Nested pairs that start with a string become JSON objects, so platforms is an object with the
  // single key linux-x86_64-bundle.
  const nlohmann::json manifest = {
      {"version", "v0.4.0"},
      {"platforms",
       {{"linux-x86_64-bundle",
         {{"url", *base_ + "/files/bundle.zip"}, {"signature", test::base64(key.sign(d, zip))}}}}}};
  // The running server hands out the root directory under /files/, so files added after its start
  // can be fetched too.
  test::write_file(d / "root" / "latest.json", manifest.dump());

  test_support::ScopedTempDir install_root;
  UpdaterOptions o{*base_ + "/files/latest.json", key.public_base64(), "0.3.0",
                   ArtifactKind::bundle};
  auto updater = Updater::create(o, make_curl_client(options()),
                                 std::make_shared<BundleInstaller>(install_root.path()));
  ASSERT_TRUE(updater) << updater.error();
  const auto update = updater->check();
  ASSERT_TRUE(update) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.4.0");
  const auto installed = updater->download_and_install(**update);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, install_root.path() / "0.4.0/bin/orvan-desktop");
  // Read through the current link, so this checks the switch as well as the unpacking.
  EXPECT_EQ(test::read_file(install_root.path() / "current/bin/orvan-desktop"), "new program");

  // Signed by another key: refused, nothing changes.
  const auto other = test::MinisignKey::make(d, "other");
  // The copy keeps the URL, so the same intact zip is downloaded and only the signing key differs.
  // The new version number would give a wrongly accepted bundle a directory of its own, which the
  // test can look for.
  auto forged = **update;
  forged.version = "0.5.0";
  forged.signature = test::base64(other.sign(d, zip));
  EXPECT_EQ(error_of(updater->download_and_install(forged)),
            "The signature was created with a different key than the one provided");
  EXPECT_FALSE(fs::exists(install_root.path() / "0.5.0"));
  // The link holds the bare directory name, not a full path, and still names the earlier version.
  EXPECT_EQ(fs::read_symlink(install_root.path() / "current"), "0.4.0");
}

}  // namespace
}  // namespace orvan::update
