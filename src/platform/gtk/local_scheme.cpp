/*
 * Answers WebKit's requests for the private scheme from the embedded assets. A request passes the
 * origin, method and lookup checks in turn, and the first that fails ends it with an error;
 * otherwise the inflated asset goes out as a 200 response.
 */
#include "platform/gtk/local_scheme.h"

#include <string>

#include "app/asset_lookup.h"
#include "app/config.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvan::gtk {
namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string prefix = std::string(config::kLocalOrigin) + "/";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!uri || std::string_view(uri).substr(0, prefix.size()) != prefix) {
    fail(request, "not found");
    return;
  }
  if (method && std::string_view(method) != "GET" && std::string_view(method) != "HEAD") {
    fail(request, "method not allowed");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null, empty or "/" path asks for the start page.
  std::string_view wanted = path && *path && std::string_view(path) != "/" ? path : "/index.html";
  const embedded::Asset* asset = embedded::find_asset(wanted);
  if (!asset) {
    fail(request, "not found");
    return;
  }
  auto body = embedded::inflate(*asset);
  if (!body) {
    fail(request, "damaged asset");
    return;
  }
  const gsize size = body->size();
  // g_bytes_new copies the data, because WebKit may read the stream after body is gone.
  GBytes* bytes = g_bytes_new(body->data(), size);
  GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(asset->mime).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_local_scheme(WebKitWebContext* context) {
  const std::string scheme(config::kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, nullptr, nullptr);
}

}  // namespace orvan::gtk
