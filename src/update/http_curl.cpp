/*
 * Performs HTTPS GET requests with libcurl. Each call to get sets up a fresh handle and a Transfer
 * on its stack, which the body, header and progress callbacks share while curl_easy_perform runs.
 * The callbacks collect the answer and can break the transfer off; get then turns the result code
 * and the Transfer's flags into a response or an error text.
 */
#include <curl/curl.h>

#include <memory>

#include "base/handle.h"

#include "update/http.h"

namespace orvan::update {
namespace {

// The static is initialised once even when several threads arrive together, and a failure is
// remembered as well: later requests fail without another attempt.
bool initialise_curl() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

struct Transfer {
  std::stop_token stop;
  std::uint64_t max_body = 0;
  std::string body;
  std::string reason;
  bool too_large = false;
};

// Counts the bytes really received, so the cap holds even when the server announces no length.
// With a cap of 10 and 8 bytes stored, a piece of 3 is refused whole, because 11 exceeds 10. The
// flag lets get tell this stop from other write errors.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.body.size() + n > t.max_body) {
    t.too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  t.body.append(data, n);
  return n;
}

// A nonzero answer makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which get reports as
// cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A status line starts every response, redirects included; the last one counts.
  if (line.starts_with("HTTP/")) {
    // Drops what an earlier response, such as a redirect, delivered, so the body and its cap
    // belong to the last response alone.
    t.body.clear();
    // Skips the protocol and then the status code: "HTTP/1.1 404 Not Found" becomes "404 Not
    // Found" and then "Not Found". A line without a phrase, such as "HTTP/2 200", ends up empty,
    // and get falls back on standard_reason.
    std::string_view rest =
        line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
    const size_t space = rest.find(' ');
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    t.reason = std::string(rest);
  }
  // The full size must be answered for every header line; any other number would abort the
  // transfer.
  return size * count;
}

class CurlClient : public HttpClient {
 public:
  explicit CurlClient(CurlOptions options) : options_(std::move(options)) {}

  Result<HttpResponse> get(const HttpRequest& request) override {
    if (!initialise_curl()) return error("the HTTP client could not be initialised");
    Handle<CURL, curl_easy_cleanup> curl(curl_easy_init());
    if (!curl) return error("the HTTP client could not be initialised");
    CURL* c = curl.get();

    Transfer transfer;
    transfer.max_body = request.max_body;
    transfer.stop = request.stop;
    // Zeroed, so that a failure for which libcurl writes no text is recognised below and described
    // by curl_easy_strerror.
    char message[CURL_ERROR_SIZE] = {};
    const std::string accept = "Accept: " + request.accept;
    // libcurl keeps the pointer to this list without copying it, so the handle must hold it until
    // the transfer is over.
    Handle<curl_slist, curl_slist_free_all> headers(curl_slist_append(nullptr, accept.c_str()));
    if (!headers) return error("the HTTP client could not be initialised");

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    // Keeps libcurl from using signals for its timeouts, which matters because requests run on
    // worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirect targets have a protocol list of their own, so both options are set.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options_.max_redirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.connect_timeout_seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.low_speed_seconds);
    // Zero means no overall limit; the connect timeout and the low-speed rule still end a transfer
    // that stalls.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.total_timeout_seconds);
    // Refuses early when the announced length is over the cap; on_body covers the rest. A cap of
    // zero switches this option off, but on_body then refuses the first byte.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // The progress callback is off by default; without this line a stop request would go unnoticed
    // during the transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(c);
    // Tested before the general failure, because a stop from on_body arrives as a plain write
    // error.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      return error("the response is larger than " + std::to_string(request.max_body) + " bytes");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return error("the request was cancelled");
    if (code != CURLE_OK) {
      return error(message[0] != '\0' ? std::string(message) : curl_easy_strerror(code));
    }

    HttpResponse response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // libcurl gives -1 when the length is unknown, and content_length then stays empty.
    curl_off_t length = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) response.content_length = static_cast<std::uint64_t>(length);
    response.reason = transfer.reason.empty() ? standard_reason(response.status) : transfer.reason;
    response.body = std::move(transfer.body);
    return response;
  }

 private:
  CurlOptions options_;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_client(CurlOptions options) {
  return std::make_unique<CurlClient>(std::move(options));
}

// A code outside the list gives empty text, so a response's reason can be empty too, for instance
// for a bare 418.
std::string standard_reason(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 410:
      return "Gone";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace orvan::update
