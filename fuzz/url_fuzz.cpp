// The URL parser, its serialisation and the setters.
//
// Input: fields separated by NUL bytes: the URL text, an optional base URL text, then up to
// kMaxSetterCalls setter calls, each a selector byte ("0" href … "9" hash) followed by the
// value. An empty field calls nothing; fields past the limit are ignored.
//
// Invariants: a parsed URL's serialisation parses again, without a base, to the same
// serialisation and the same components; so does the URL after each setter; set_href of its
// own serialisation changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "url/url.h"

namespace {

using orvan::fuzz::expect_equal;
using orvan::url::Url;

// Each call costs two more parses of the whole URL (the round trip); mutations leave inputs
// with dozens of NUL bytes, and checking after every one of them made an input take
// milliseconds. A few calls in a row already cover what one setter does to another's result.
constexpr size_t kMaxSetterCalls = 8;

void check_round_trip(const Url& url, const char* after) {
  const std::string href = url.href();
  const std::optional<Url> again = orvan::url::parse(href);
  if (!again) orvan::fuzz::violated(after, href, "(does not parse again)");
  expect_equal(after, href, again->href());
  expect_equal("origin", url.origin(), again->origin());
  expect_equal("protocol", url.protocol(), again->protocol());
  expect_equal("username", url.username(), again->username());
  expect_equal("password", url.password(), again->password());
  expect_equal("host", url.host(), again->host());
  expect_equal("pathname", url.pathname(), again->pathname());
  expect_equal("search", url.search(), again->search());
  expect_equal("hash", url.hash(), again->hash());

  Url copy = url;
  if (!copy.set_href(href)) orvan::fuzz::violated("set_href of own href", href, "(refused)");
  expect_equal("set_href of own href", href, copy.href());
}

void apply_setter(Url& url, std::string_view call) {
  const std::string_view value = call.substr(1);
  // '0' to '9' select the setters in this order; any other byte selects one too.
  switch (static_cast<unsigned char>(call[0] - '0') % 10) {
    case 0:
      url.set_href(value);
      break;
    case 1:
      url.set_protocol(value);
      break;
    case 2:
      url.set_username(value);
      break;
    case 3:
      url.set_password(value);
      break;
    case 4:
      url.set_host(value);
      break;
    case 5:
      url.set_hostname(value);
      break;
    case 6:
      url.set_port(value);
      break;
    case 7:
      url.set_pathname(value);
      break;
    case 8:
      url.set_search(value);
      break;
    default:
      url.set_hash(value);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = orvan::fuzz::fields(data, size);
  std::optional<Url> base;
  if (fields.size() > 1 && !fields[1].empty()) {
    base = orvan::url::parse(fields[1]);
    if (base) check_round_trip(*base, "base href parses to itself");
  }
  std::optional<Url> url = orvan::url::parse(fields[0], base ? &*base : nullptr);
  if (!url) return 0;
  check_round_trip(*url, "href parses to itself");
  size_t calls = 0;
  for (size_t i = 2; i < fields.size() && calls < kMaxSetterCalls; ++i) {
    if (fields[i].empty()) continue;
    apply_setter(*url, fields[i]);
    check_round_trip(*url, "href after a setter parses to itself");
    ++calls;
  }
  return 0;
}
