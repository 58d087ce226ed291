/*
 * Opens a TLS connection to an address and reports the certificate fault met on the way. A
 * heap-allocated Check travels as callback data through the client's events, the handshake and the
 * timeout; on_connected ends an attempt once started, delivers the result and frees the Check.
 * Whether the connection succeeded is not reported.
 */
#include "platform/gtk/certificate_check.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "platform/gtk/handle.h"
#include "platform/gtk/load_failures.h"

namespace orvan::gtk {
namespace {

using UriPtr = Handle<GUri, g_uri_unref>;

struct Check {
  std::function<void(std::optional<platform::CertificateProblem>)> done;
  std::string host;
  GObjectPtr<GSocketClient> client;
  GObjectPtr<GCancellable> cancellable;
  guint timeout = 0;
  // Stays empty unless accept-certificate fires, so an unreachable host and a faultless
  // certificate give the same answer.
  std::optional<platform::CertificateProblem> problem;

  void finish() {
    if (timeout != 0) g_source_remove(std::exchange(timeout, 0));
    if (auto call = std::exchange(done, {})) call(std::move(problem));
  }
};

// The connection's check found `errors`: recorded, and the certificate refused all the same.
gboolean on_accept_certificate(GTlsConnection*, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, gpointer data) {
  auto* check = static_cast<Check*>(data);
  check->problem = certificate_problem(check->host, certificate, errors);
  return FALSE;
}

void on_event(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
              gpointer data) {
  // At this event the TLS connection exists but its handshake has not begun, so the handler is in
  // place before the certificate arrives.
  if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CONNECTION(connection)) return;
  g_signal_connect(connection, "accept-certificate", G_CALLBACK(on_accept_certificate), data);
}

void on_connected(GObject* client, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Check> check(static_cast<Check*>(data));
  ErrorSlot error;
  GObjectPtr<GSocketConnection> connection =
      adopt(g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, error.out()));
  if (connection) g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
  check->finish();
}

gboolean on_timeout(gpointer data) {
  auto* check = static_cast<Check*>(data);
  // The source ends with this call's return; the zero keeps finish() from removing it again.
  check->timeout = 0;
  // Cancelling only makes the pending connect fail; on_connected then gives the answer, including
  // a fault recorded before the timeout.
  g_cancellable_cancel(check->cancellable.get());
  return G_SOURCE_REMOVE;
}

}  // namespace

void check_certificate(const std::string& address, unsigned timeout_ms,
                       std::function<void(std::optional<platform::CertificateProblem>)> done) {
  UriPtr uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri || g_strcmp0(g_uri_get_scheme(uri.get()), "https") != 0 || !g_uri_get_host(uri.get())) {
    done(std::nullopt);
    return;
  }
  auto check = std::make_unique<Check>();
  check->done = std::move(done);
  check->host = g_uri_get_host(uri.get());
  check->client = adopt(g_socket_client_new());
  check->cancellable = adopt(g_cancellable_new());
  g_socket_client_set_tls(check->client.get(), TRUE);
  g_signal_connect(check->client.get(), "event", G_CALLBACK(on_event), check.get());
  check->timeout = g_timeout_add(timeout_ms, on_timeout, check.get());
  // Taken out first: arguments are evaluated in no fixed order, so check.release() could empty the
  // pointer before the others were read.
  GSocketClient* client = check->client.get();
  GCancellable* cancellable = check->cancellable.get();
  // The check is freed when the connection's attempt ends, cancelled or not.
  g_socket_client_connect_to_uri_async(client, address.c_str(), 443, cancellable, on_connected,
                                       check.release());
}

}  // namespace orvan::gtk
