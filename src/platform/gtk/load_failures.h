// A window's main-frame loads that fail: each reported to the platform with its reason (and the
// certificate, for a connection refused for it) instead of the engine's own error page, which
// speaks English and offers nothing. Cancelled loads and the ones the shell stopped itself are
// not failures.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/windows.h"

namespace orvan::gtk {

class GtkPlatform;

// Why a load failed, from the engine's error; `reachable_network`: whether the desktop reports a
// network connection that could reach the address.
platform::LoadFailure classify_load_error(const GError* error, bool reachable_network);

// What is wrong with `certificate` for `host`, as the connection's check found it.
platform::CertificateProblem certificate_problem(const std::string& host,
                                                 GTlsCertificate* certificate,
                                                 GTlsCertificateFlags errors);

class LoadFailures {
 public:
  LoadFailures(GtkPlatform& owner, std::string label, WebKitWebView* view);
  ~LoadFailures();
  LoadFailures(const LoadFailures&) = delete;
  LoadFailures& operator=(const LoadFailures&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer self);
  static gboolean on_tls_error(WebKitWebView*, gchar* failing_uri, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, gpointer self);
  void report(platform::WindowEvent event);

  GtkPlatform& owner_;
  std::string label_;
  WebKitWebView* view_;  // outlives this
  // The address a certificate failure was reported for: the engine's load-failed that follows
  // it is the same failure.
  std::string reported_tls_;
};

}  // namespace orvan::gtk
