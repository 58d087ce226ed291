/*
 * Answers WebKit's requests for the private scheme by asking serve_local() and passing its file,
 * or its error, back to WebKit.
 */
#include "platform/gtk/scheme_handler.h"

#include <string>

#include "platform/gtk/handle.h"

namespace orvan::gtk {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scheme = *static_cast<const platform::LocalScheme*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A missing method or address is passed on as empty text, so that serve_local() decides about
  // it.
  auto file = platform::serve_local(scheme, method ? method : "", uri ? uri : "");
  if (!file) {
    Handle<GError, g_error_free> error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, file.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const gsize size = file->body.size();
  // g_bytes_new copies the body: WebKit may still read the stream after `file` has gone.
  BytesPtr bytes(g_bytes_new(file->body.data(), size));
  GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_scheme_handler(WebKitWebContext* context, const platform::LocalScheme& scheme) {
  // The context keeps the bare address of `scheme` and frees nothing; serve() turns it back into a
  // const reference, so the cast never leads to a write.
  webkit_web_context_register_uri_scheme(context, scheme.scheme.c_str(), &serve,
                                         const_cast<platform::LocalScheme*>(&scheme), nullptr);
}

}  // namespace orvan::gtk
