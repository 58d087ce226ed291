// Why a load failed, as the engine's errors and the connection's certificate check tell it.
#include "platform/gtk/load_failures.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/gtk/handle.h"
#include "support/temp_dir.h"

namespace orvan::gtk {
namespace {

using platform::LoadFailure;
using ErrorPtr = Handle<GError, g_error_free>;

// Error codes are numbered separately in each domain, so the same number can mean different
// things. The cause has to come from domain and code together.
TEST(LoadFailureCause, TheEnginesErrorsByDomainAndCode) {
  const struct {
    GQuark domain;
    int code;
    LoadFailure cause;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::Refused},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::Refused},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::Refused},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::TimedOut},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::NoNetwork},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::HostNotFound},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, LoadFailure::Other},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::HostNotFound},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadFailure::HostNotFound},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::Certificate},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadFailure::Other},
  };
  for (const auto& c : cases) {
    // The message is the same "x" in each case, so the result cannot depend on the text, which may
    // be translated.
    const ErrorPtr error(g_error_new_literal(c.domain, c.code, "x"));
    // The second argument says whether a network is there: a refused connection gives Refused with
    // true and NoNetwork with false.
    EXPECT_EQ(classify_load_error(error.get(), true), c.cause)
        << g_quark_to_string(c.domain) << " " << c.code;
    // Without a network that could reach the host, that is the reason, whatever the error.
    EXPECT_EQ(classify_load_error(error.get(), false), LoadFailure::NoNetwork);
  }
  // A failure reported without an error object still needs a cause.
  EXPECT_EQ(classify_load_error(nullptr, true), LoadFailure::Other);
}

// The certificate comes from a file and the flags are passed in by hand, so no server or
// connection is needed to reach each problem.
TEST(CertificateProblem, NamesAndValidityFromARealCertificateAndEachFlag) {
  test_support::ScopedTempDir dir;
  const auto cert = dir.path() / "cert.pem";
  const auto key = dir.path() / "key.pem";
  // A self-signed certificate names its subject as its issuer too, so both are expected to be
  // "CN=orvan-demo". The -nodes option leaves the key unencrypted, without which openssl would
  // stop to ask for a passphrase.
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=orvan-demo "
      "-keyout '" +
      key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  // Needs the openssl tool on the path. Its output is discarded, so only the exit status tells
  // whether the files were written.
  ASSERT_EQ(std::system(make.c_str()), 0);
  ErrorSlot error;
  const GObjectPtr<GTlsCertificate> held =
      adopt(g_tls_certificate_new_from_file(cert.c_str(), error.out()));
  ASSERT_NE(held, nullptr) << error.message("");
  // Borrowed from held, which keeps the certificate alive to the end of the test.
  GTlsCertificate* certificate = held.get();

  // Combining two flags in C++ gives an integer, which has to be cast back to the flags type.
  const auto problem =
      certificate_problem("127.0.0.1", certificate,
                          static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_UNKNOWN_CA |
                                                            G_TLS_CERTIFICATE_BAD_IDENTITY));
  EXPECT_EQ(problem.host, "127.0.0.1");
  EXPECT_EQ(problem.subject, "CN=orvan-demo");
  EXPECT_EQ(problem.issuer, "CN=orvan-demo");
  EXPECT_GT(problem.not_after, problem.not_before);
  // Thirty days are 30 * 86400 = 2592000, so the times are in seconds. A minute of slack is
  // allowed.
  EXPECT_NEAR(static_cast<double>(problem.not_after - problem.not_before), 30 * 86400.0, 60.0);
  EXPECT_TRUE(problem.untrusted);
  EXPECT_TRUE(problem.wrong_host);
  // Only the two flags passed in may show up in the result.
  EXPECT_FALSE(problem.expired || problem.not_yet_valid || problem.revoked || problem.insecure);

  // Pairs each GLib flag with a pointer to the field it should set, so one loop can check them
  // all. The generic error has no field of its own and lands in insecure.
  const struct {
    GTlsCertificateFlags flag;
    bool platform::CertificateProblem::*field;
  } flags[] = {
      {G_TLS_CERTIFICATE_EXPIRED, &platform::CertificateProblem::expired},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, &platform::CertificateProblem::not_yet_valid},
      {G_TLS_CERTIFICATE_REVOKED, &platform::CertificateProblem::revoked},
      {G_TLS_CERTIFICATE_INSECURE, &platform::CertificateProblem::insecure},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, &platform::CertificateProblem::insecure},
  };
  for (const auto& f : flags) {
    EXPECT_TRUE(certificate_problem("h", certificate, f.flag).*f.field) << f.flag;
    // An unknown issuer is a problem apart: none of these flags may also mark the certificate as
    // untrusted.
    EXPECT_FALSE(certificate_problem("h", certificate, f.flag).untrusted) << f.flag;
  }
}

}  // namespace
}  // namespace orvan::gtk
