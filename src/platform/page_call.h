// Calls from pages to the host and events from the host to pages.
//
// Every page of every window gets the host object `window.__KABUK__` at document start. Its
// `core.invoke(cmd, args)` hands the call to a script in an isolated world, top frame only,
// which owns the message channel to the host: neither the page's own scripts nor its
// sub-frames can post to it, and the isolated side stamps each call with the frame's real
// origin. The host accepts a call only when that origin is the one of the web view's current
// address, and then judges it by the window label and that address, never by anything the
// page says about itself. Requests, answers and events cross between the worlds as DOM events
// whose detail is a JSON string: the DOM is shared, JavaScript objects are not.
//
// A backend only moves strings between its web engine and the functions below.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::platform {

// A page's call of a host command, as the host accepted it.
struct Invocation {
  std::string label;     // window of the calling web view
  std::string page_url;  // its top-level document's address, as the host knows it
  std::string command;
  std::string args_json;  // JSON text of the named-arguments object
};

// Completes one page call; only the first answer counts.
class InvokeReply {
 public:
  virtual ~InvokeReply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string message) = 0;
};

using InvokeHandler = std::function<void(const Invocation&, std::shared_ptr<InvokeReply>)>;

namespace page_call {

inline constexpr const char* kHostWorld = "kabuk-host";  // the isolated script world
inline constexpr const char* kMessageHandler = "kabuk";  // the channel's name in that world
// In the same world, without answer: a text field took the focus (the first of each page).
inline constexpr const char* kTextFieldHandler = "kabukTextField";

// The largest message a page may post, in UTF-8 bytes: far above any real call, far below
// what would burden the host. The isolated side refuses a larger call before it posts it, and
// the host refuses one before reading it, so a page cannot make the host copy or parse
// hundreds of megabytes.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

// What the page's promise is rejected with for a larger call.
std::string too_large_text();

// Whether a message of `utf16_units` UTF-16 code units (a JavaScript string's length) is
// certainly above kMaxMessageBytes, known before its text is read: each unit takes at least
// one UTF-8 byte. A message that passes is measured again in bytes by accept().
constexpr bool certainly_too_large(double utf16_units) {
  return utf16_units > static_cast<double>(kMaxMessageBytes);
}

// An answer as it travels back over the channel: always as the reply's text, never as a
// JavaScript value (a value would have to be made in the web engine's shared JavaScript context
// in this process, which the engine releases and replaces after a while: an answer that comes
// later would be made in a context the engine no longer reads it with). A mark says which
// outcome it is; the channel script takes it off again.
inline constexpr char kAnswerValue = '\x01';
inline constexpr char kAnswerError = '\x02';
// The reply text of a call answered with JSON (`ok`) or failed with a text.
std::string framed_answer(bool ok, std::string_view text);

std::string_view host_object_script();   // page world, document start, top frame
std::string_view host_channel_script();  // kHostWorld, document start, top frame

// Checks a message posted on the channel. `message` is none when the page posted something
// other than a string; one above kMaxMessageBytes is refused before it is parsed. `view_origin` is
// the origin of `view_uri` as the web engine serialises it ("null" for an opaque one). The error
// text is what the page's promise is rejected with.
Result<Invocation> accept(std::optional<std::string_view> message, std::string label,
                          std::string_view view_uri, std::string_view view_origin);

// A script for kHostWorld that delivers `event` with its payload (JSON text) to the page's
// listeners. Dispatched from the isolated world, where the page cannot stand in for the host.
std::string event_script(std::string_view event, std::string_view payload_json);

// Settles one page call through `sink` exactly once, from any thread: the first answer wins,
// and a reply dropped without an answer rejects the call with "no answer", so a page's promise
// never hangs. The sink receives (true, JSON text) or (false, error text).
class Reply final : public InvokeReply {
 public:
  using Sink = std::function<void(bool ok, std::string text)>;

  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  ~Reply() override;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string message) override { settle(false, std::move(message)); }

 private:
  void settle(bool ok, std::string text);

  Sink sink_;
  std::atomic<bool> settled_ = false;
};

}  // namespace page_call
}  // namespace orvan::platform
