// The private scheme that serves the application's own pages from memory, and the rule that
// keeps other pages out of it. Any page can make no-cors GETs to the scheme, so serving has no
// side effects and answers only the files the lookup knows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvan::platform {

struct LocalFile {
  std::string mime;
  std::string body;
};

// The file at an absolute path such as "/index.html"; none when there is no such file.
using LocalFileLookup = std::function<std::optional<LocalFile>(std::string_view path)>;

struct LocalScheme {
  std::string scheme;  // "app-scheme", without the colon
  std::string host;    // the one host it serves
  LocalFileLookup lookup;
};

// Answers one request: only GET and HEAD (an unknown method counts as GET), only the scheme's
// own host, only files the lookup knows; the root path is "/index.html". The error text
// otherwise.
Result<LocalFile> serve_local(const LocalScheme& scheme, std::string_view method,
                              std::string_view uri);

// Only the application loads its own pages: a navigation into the local scheme is allowed from
// a view that shows nothing yet or already shows a local page, never from any other page.
bool may_navigate(const LocalScheme& scheme, std::string_view from_uri, std::string_view to_uri);

// Whether `uri` is one of the application's own pages (any host of the scheme: none is served
// but the scheme's own, and a page of another is no outside page either).
bool is_local(const LocalScheme& scheme, std::string_view uri);

// Whether a navigation to `to_uri` is the one load the application itself started towards
// `own_uri` (compared as parsed addresses); never for an empty `own_uri`.
bool is_own_load(std::string_view own_uri, std::string_view to_uri);

}  // namespace orvan::platform
