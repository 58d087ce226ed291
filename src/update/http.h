// HTTPS requests of the updater, behind an interface so the flows can be tested with doubles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"

namespace orvan::update {

struct HttpRequest {
  std::string url;
  std::string accept;
  std::uint64_t max_body = 0;      // a longer body fails the request while it is received
  long total_timeout_seconds = 0;  // 0: none
  std::stop_token stop;            // a stop request ends the transfer with an error
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, or the standard one for the code
  std::string body;
  std::optional<std::uint64_t> content_length;  // as announced by the server
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Any status is an answer; a transport failure, a refused redirect or an oversized body is an
  // error with its text.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

struct CurlOptions {
  std::string user_agent;  // the product token, "orvan-desktop/0.3.0"
  // When set, trust the authorities in this PEM file instead of the system's (a deployment's
  // own, or a test's). Verification of the peer and its host name is always on.
  std::string ca_file;
  long connect_timeout_seconds = 30;
  // Slower than this many bytes per second for `low_speed_seconds`: the transfer is given up.
  long low_speed_bytes = 1024;
  long low_speed_seconds = 60;
  long max_redirects = 5;
};

// libcurl: https only, also for redirects.
std::unique_ptr<HttpClient> make_curl_client(CurlOptions options);

// "OK", "Not Found", … for the codes HTTP/2 sends without a reason phrase; "" when unknown.
std::string standard_reason(long status);

}  // namespace orvan::update
