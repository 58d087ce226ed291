/*
 * Turns the web view's two failure signals into LoadFailed events, which are queued to the UI loop
 * through the owning platform. The general signal classifies the engine's error together with the
 * network state; the TLS signal describes the certificate instead. Both handlers share
 * reported_tls_: the TLS one writes the address, and the general one consumes it so that one
 * failure is not reported twice.
 */
#include "platform/gtk/load_failures.h"

#include <utility>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/handle.h"

namespace orvan::gtk {
namespace {

using DateTimePtr = Handle<GDateTime, g_date_time_unref>;
using UriPtr = Handle<GUri, g_uri_unref>;

std::string host_of(const char* uri) {
  // A null or unparsable address gives an empty host, which is not loopback, so the network
  // monitor then decides.
  UriPtr parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  return host ? host : "";
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Whether the desktop says the address's host could be reached at all. A loopback address
// needs no network.
bool network_reaches(const std::string& host) {
  if (is_loopback(host)) return true;
  return g_network_monitor_get_network_available(g_network_monitor_get_default());
}

std::int64_t unix_time(GDateTime* (*get)(GTlsCertificate*), GTlsCertificate* certificate) {
  // The getter hands over a reference, released by the Handle. A certificate that lacks the date
  // yields 0.
  DateTimePtr time(get(certificate));
  return time ? g_date_time_to_unix(time.get()) : 0;
}

std::string text_property(GTlsCertificate* certificate, gchar* (*get)(GTlsCertificate*)) {
  // The getter returns an allocated string; it is copied into the result before the Handle frees
  // it.
  GCharPtr text(get(certificate));
  return text ? text.get() : "";
}

}  // namespace

platform::LoadFailure classify_load_error(const GError* error, bool reachable_network) {
  using platform::LoadFailure;
  // Tested before the error itself, so a refused connection while offline counts as NoNetwork, and
  // so does a null error.
  if (!reachable_network) return LoadFailure::NoNetwork;
  if (!error) return LoadFailure::Other;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      // GLib gives this the same value as G_IO_ERROR_BROKEN_PIPE, so a broken pipe lands here too;
      // adding a case for that name would not compile.
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::Refused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::TimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return LoadFailure::NoNetwork;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailure::HostNotFound;
      default:
        return LoadFailure::Other;
    }
  }
  // Every resolver error ends up here, including a temporary lookup failure.
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::HostNotFound;
  if (error->domain == G_TLS_ERROR) return LoadFailure::Certificate;
  return LoadFailure::Other;
}

platform::CertificateProblem certificate_problem(const std::string& host,
                                                 GTlsCertificate* certificate,
                                                 GTlsCertificateFlags errors) {
  platform::CertificateProblem problem;
  problem.host = host;
  // Without a certificate these fields keep their defaults, while the flags below are still filled
  // in.
  if (certificate) {
    problem.subject = text_property(certificate, g_tls_certificate_get_subject_name);
    problem.issuer = text_property(certificate, g_tls_certificate_get_issuer_name);
    problem.not_before = unix_time(g_tls_certificate_get_not_valid_before, certificate);
    problem.not_after = unix_time(g_tls_certificate_get_not_valid_after, certificate);
  }
  // The errors are a bit set, so several fields can be true at once: EXPIRED | UNKNOWN_CA sets
  // both expired and untrusted.
  problem.untrusted = (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) != 0;
  problem.wrong_host = (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0;
  problem.not_yet_valid = (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0;
  problem.expired = (errors & G_TLS_CERTIFICATE_EXPIRED) != 0;
  problem.revoked = (errors & G_TLS_CERTIFICATE_REVOKED) != 0;
  // An unspecified validation error has no field of its own and is counted as insecure.
  problem.insecure = (errors & (G_TLS_CERTIFICATE_INSECURE | G_TLS_CERTIFICATE_GENERIC_ERROR)) != 0;
  return problem;
}

LoadFailures::LoadFailures(GtkPlatform& owner, std::string label, WebKitWebView* view)
    : owner_(owner), label_(std::move(label)), view_(view) {
  // The handlers get a bare pointer to this object, so they must be disconnected before it dies.
  g_signal_connect(view_, "load-failed", G_CALLBACK(&LoadFailures::on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&LoadFailures::on_tls_error),
                   this);
}

LoadFailures::~LoadFailures() {
  // Matches on the data pointer and so removes both handlers. The view must still be alive at this
  // point.
  g_signal_handlers_disconnect_by_data(view_, this);
}

// Reported from the loop: the host answers with a load, which must not start inside the
// engine's signal.
void LoadFailures::report(platform::WindowEvent event) {
  // The closure captures the platform and the event, not this object, so a queued report stays
  // valid after the LoadFailures is destroyed. The platform has to outlive the queue.
  GtkPlatform& owner = owner_;
  owner.run_on_ui([&owner, event = std::move(event)] { owner.deliver_window_event(event); });
}

gboolean LoadFailures::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                      GError* error, gpointer self) {
  auto* f = static_cast<LoadFailures*>(self);
  const std::string uri = failing_uri ? failing_uri : "";
  // A load stopped or replaced by another, or turned into a download: nothing failed.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    return FALSE;
  }
  // Other schemes are left to the engine's default handling, without an event.
  if (uri.rfind("http://", 0) != 0 && uri.rfind("https://", 0) != 0) return FALSE;
  if (std::exchange(f->reported_tls_, std::string()) == uri) return TRUE;
  platform::WindowEvent event{f->label_, platform::WindowEventKind::LoadFailed, uri};
  event.failure = classify_load_error(error, network_reaches(host_of(failing_uri)));
  event.failure_text = error ? error->message : "";
  f->report(std::move(event));
  // TRUE ends the signal's emission, which keeps the engine from showing its own error page.
  return TRUE;
}

// No exception is ever made for a certificate: the window carries the user's sign-in.
gboolean LoadFailures::on_tls_error(WebKitWebView*, gchar* failing_uri,
                                    GTlsCertificate* certificate, GTlsCertificateFlags errors,
                                    gpointer self) {
  auto* f = static_cast<LoadFailures*>(self);
  const std::string uri = failing_uri ? failing_uri : "";
  // Set before the event is queued, so the mark is in place by the time a load-failed for the same
  // address arrives.
  f->reported_tls_ = uri;
  platform::WindowEvent event{f->label_, platform::WindowEventKind::LoadFailed, uri};
  event.failure = platform::LoadFailure::Certificate;
  // The certificate is only borrowed for the duration of the signal, so its details are copied
  // into the event now and not when the loop delivers it.
  event.certificate = certificate_problem(host_of(failing_uri), certificate, errors);
  f->report(std::move(event));
  return TRUE;
}

}  // namespace orvan::gtk
