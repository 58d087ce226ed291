/*
 * Parses a URL with a state machine that reads one code point at a time. run() decodes and tidies
 * the input, and parse() feeds each code point, then an end marker, to step(), which calls the
 * handler for state_. Handlers collect text in buffer_, write finished parts straight into url_
 * and choose the next state; stepping pointer_ back makes that state read the same code point
 * again. With a state override the same handlers change one part of an existing URL and stop
 * early. A failure can come after some parts were written, so url_ is meaningful only when the
 * result is true.
 */
#include "url/parser.h"

#include <algorithm>

#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/unicode.h"

namespace orvan::url {

namespace {

// Lies above U+10FFFF, so it equals no real character.
constexpr char32_t kEof = 0xFFFFFFFF;

// Accepts "C|" as well as "C:". The stricter check below suits stored paths, because path()
// rewrites the bar to a colon when it stores a drive letter as the first segment.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Path text is not percent-decoded, so the escaped spellings of a dot have to be recognised as
// well, in either letter case.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || ascii_lowercase(s) == "%2e";
}

bool is_double_dot_segment(std::string_view s) {
  const std::string lower = ascii_lowercase(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

bool is_c0_control_or_space(char32_t c) {
  return c <= 0x20;
}

bool is_tab_or_newline(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r';
}

}  // namespace

bool UrlParser::run(std::string_view input, const Url* base, Url& url,
                    std::optional<State> state_override) {
  std::u32string code_points = utf8::decode(input);
  if (!state_override) {
    // Only a fresh parse trims; setters keep leading and trailing spaces meaningful.
    const auto first =
        std::find_if_not(code_points.begin(), code_points.end(), is_c0_control_or_space);
    const auto last =
        std::find_if_not(code_points.rbegin(), code_points.rend(), is_c0_control_or_space).base();
    code_points = first < last ? std::u32string(first, last) : std::u32string();
  }
  // Tabs and newlines go wherever they stand, for setters too: "ht\ntp:" reads as "http:".
  std::erase_if(code_points, is_tab_or_newline);
  UrlParser parser(std::move(code_points), base, url, state_override);
  return parser.parse();
}

UrlParser::UrlParser(std::u32string input, const Url* base, Url& url,
                     std::optional<State> state_override)
    : input_(std::move(input)),
      base_(base),
      url_(url),
      override_(state_override),
      state_(state_override.value_or(State::kSchemeStart)) {}

bool UrlParser::parse() {
  for (;; ++pointer_) {
    const Step result = step(at(pointer_));
    if (result == Step::kFailure) return false;
    if (result == Step::kReturn) return true;
    // The pointer may have been moved back by one to re-read the same code point.
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return true;
  }
}

char32_t UrlParser::at(std::ptrdiff_t index) const {
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
  return input_[static_cast<size_t>(index)];
}

// Looks at the code point after the current one, not at the current one.
bool UrlParser::remaining_starts_with(char32_t c) const {
  return at(pointer_ + 1) == c;
}

// Counts from the current code point. The letter must be a whole segment: "C:/x" and a final "C:"
// match, "C:x" does not.
bool UrlParser::rest_starts_with_windows_drive_letter() const {
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input_.size());
  if (size - pointer_ < 2) return false;
  const char32_t first = at(pointer_);
  const char32_t second = at(pointer_ + 1);
  if (!is_ascii_alpha(first) || (second != U':' && second != U'|')) return false;
  if (size - pointer_ == 2) return true;
  const char32_t third = at(pointer_ + 2);
  return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

bool UrlParser::is_special() const {
  return url_.is_special();
}

void UrlParser::shorten_path() {
  std::vector<std::string>& path = url_.path_;
  // A drive letter that is the only segment of a file path stays, so ".." cannot climb above "C:".
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

UrlParser::Step UrlParser::step(char32_t c) {
  switch (state_) {
    case State::kSchemeStart:
      return scheme_start(c);
    case State::kScheme:
      return scheme(c);
    case State::kNoScheme:
      return no_scheme(c);
    case State::kSpecialRelativeOrAuthority:
      return special_relative_or_authority(c);
    case State::kPathOrAuthority:
      return path_or_authority(c);
    case State::kRelative:
      return relative(c);
    case State::kRelativeSlash:
      return relative_slash(c);
    case State::kSpecialAuthoritySlashes:
      return special_authority_slashes(c);
    case State::kSpecialAuthorityIgnoreSlashes:
      return special_authority_ignore_slashes(c);
    case State::kAuthority:
      return authority(c);
    case State::kHost:
    case State::kHostname:
      return host(c);
    case State::kPort:
      return port(c);
    case State::kFile:
      return file(c);
    case State::kFileSlash:
      return file_slash(c);
    case State::kFileHost:
      return file_host(c);
    case State::kPathStart:
      return path_start(c);
    case State::kPath:
      return path(c);
    case State::kOpaquePath:
      return opaque_path(c);
    case State::kQuery:
      return query(c);
    case State::kFragment:
      return fragment(c);
  }
  return Step::kFailure;
}

UrlParser::Step UrlParser::scheme_start(char32_t c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(static_cast<char>(ascii_lower(c)));
    state_ = State::kScheme;
  } else if (!override_) {
    state_ = State::kNoScheme;
    // Cancels the loop's increment, so the next state reads this code point again. The other
    // handlers use the same step back.
    --pointer_;
  } else {
    return Step::kFailure;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::scheme(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
    buffer_.push_back(static_cast<char>(ascii_lower(c)));
    return Step::kContinue;
  }
  if (c == U':') {
    if (override_) {
      // A setter may not switch between special and other schemes, since host and path follow
      // different rules in each. This and the next two checks return kReturn: the URL stays as it
      // was and the parse does not count as failed.
      if (url_.is_special() != is_special_scheme(buffer_)) return Step::kReturn;
      // A file URL has no place for credentials or a port.
      if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") return Step::kReturn;
      // A file URL may have an empty host, which the other special schemes do not accept.
      if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty()) return Step::kReturn;
    }
    url_.scheme_ = buffer_;
    if (override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      return Step::kReturn;
    }
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::kFile;
    } else if (is_special() && base_ && base_->scheme_ == url_.scheme_) {
      state_ = State::kSpecialRelativeOrAuthority;
    } else if (is_special()) {
      state_ = State::kSpecialAuthoritySlashes;
    } else if (remaining_starts_with(U'/')) {
      state_ = State::kPathOrAuthority;
      // Skips the slash that was just seen ahead, so path_or_authority starts at the code point
      // after it and needs only one more slash to find an authority.
      ++pointer_;
    } else {
      url_.has_opaque_path_ = true;
      url_.opaque_path_.clear();
      state_ = State::kOpaquePath;
    }
    return Step::kContinue;
  }
  if (!override_) {
    buffer_.clear();
    state_ = State::kNoScheme;
    // The loop's increment turns this into 0. In "foo/bar" the letters were collected as a
    // possible scheme until the slash ruled that out, so everything is read again as a relative
    // reference.
    pointer_ = -1;  // start over from the first code point
    return Step::kContinue;
  }
  return Step::kFailure;
}

UrlParser::Step UrlParser::no_scheme(char32_t c) {
  // A base with an opaque path has no segments to resolve against, so only a reference that starts
  // with "#" is accepted.
  if (!base_ || (base_->has_opaque_path_ && c != U'#')) return Step::kFailure;
  if (base_->has_opaque_path_ && c == U'#') {
    url_.scheme_ = base_->scheme_;
    url_.has_opaque_path_ = true;
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    url_.fragment_ = "";
    state_ = State::kFragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::kRelative;
    --pointer_;
  } else {
    state_ = State::kFile;
    --pointer_;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::special_relative_or_authority(char32_t c) {
  if (c == U'/' && remaining_starts_with(U'/')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::kRelative;
    --pointer_;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::path_or_authority(char32_t c) {
  if (c == U'/') {
    state_ = State::kAuthority;
  } else {
    state_ = State::kPath;
    --pointer_;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::relative(char32_t c) {
  // Copied before anything else because is_special() looks at url_, and the backslash test depends
  // on it. base_ is set here: both states that lead to this one have checked it.
  url_.scheme_ = base_->scheme_;
  if (c == U'/' || (is_special() && c == U'\\')) {
    state_ = State::kRelativeSlash;
    return Step::kContinue;
  }
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == U'?') {
    url_.query_ = "";
    state_ = State::kQuery;
  } else if (c == U'#') {
    url_.fragment_ = "";
    state_ = State::kFragment;
  } else if (c != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::kPath;
    --pointer_;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::relative_slash(char32_t c) {
  if (is_special() && (c == U'/' || c == U'\\')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == U'/') {
    state_ = State::kAuthority;
  } else {
    // After a single slash only the authority comes from the base; the path stays empty and is
    // built anew.
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    state_ = State::kPath;
    --pointer_;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::special_authority_slashes(char32_t c) {
  if (c == U'/' && remaining_starts_with(U'/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  state_ = State::kSpecialAuthorityIgnoreSlashes;
  return Step::kContinue;
}

UrlParser::Step UrlParser::special_authority_ignore_slashes(char32_t c) {
  if (c != U'/' && c != U'\\') {
    state_ = State::kAuthority;
    --pointer_;
  }
  return Step::kContinue;
}

// Until an "@" or the end of the authority appears, nobody can tell credentials from a host, so
// the text is buffered. An "@" makes it credentials; otherwise it is read again as a host.
UrlParser::Step UrlParser::authority(char32_t c) {
  if (c == U'@') {
    // The previous "@" turns out to belong to the credentials, so it is put back in escaped form.
    // "a@b@h" gives the user name "a%40b" and the host "h".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char32_t cp : utf8::decode(buffer_)) {
      // Only the first colon separates name and password. Later ones are part of the password,
      // even beyond another "@", since the flag is not reset.
      if (cp == U':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      append_percent_encoded(target, cp, EncodeSet::kUserinfo);
    }
    buffer_.clear();
  } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' || (is_special() && c == U'\\')) {
    if (at_sign_seen_ && buffer_.empty()) return Step::kFailure;
    pointer_ -= static_cast<std::ptrdiff_t>(utf8::decode(buffer_).size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    utf8::append(buffer_, c);
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::host(char32_t c) {
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = State::kFileHost;
    return Step::kContinue;
  }
  // Colons inside brackets belong to an IPv6 address and do not start a port.
  if (c == U':' && !inside_brackets_) {
    if (buffer_.empty()) return Step::kFailure;
    // Setting only the hostname refuses a port; setting the host goes on and reads it.
    if (override_ == State::kHostname) return Step::kFailure;
    std::optional<std::string> host = parse_host(buffer_, !is_special());
    if (!host) return Step::kFailure;
    url_.host_ = std::move(host);
    buffer_.clear();
    state_ = State::kPort;
    return Step::kContinue;
  }
  if (c == kEof || c == U'/' || c == U'?' || c == U'#' || (is_special() && c == U'\\')) {
    --pointer_;
    if (is_special() && buffer_.empty()) return Step::kFailure;
    // Other schemes may have an empty host, but a setter may not empty it while credentials or a
    // port depend on it.
    if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port_)) {
      return Step::kFailure;
    }
    std::optional<std::string> host = parse_host(buffer_, !is_special());
    if (!host) return Step::kFailure;
    url_.host_ = std::move(host);
    buffer_.clear();
    state_ = State::kPathStart;
    if (override_) return Step::kReturn;
    return Step::kContinue;
  }
  if (c == U'[') inside_brackets_ = true;
  if (c == U']') inside_brackets_ = false;
  utf8::append(buffer_, c);
  return Step::kContinue;
}

UrlParser::Step UrlParser::port(char32_t c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(static_cast<char>(c));
    return Step::kContinue;
  }
  // With an override any other code point ends the number, so setting the port to "80abc" stores
  // 80.
  if (c == kEof || c == U'/' || c == U'?' || c == U'#' || (is_special() && c == U'\\') ||
      override_) {
    if (!buffer_.empty()) {
      uint32_t value = 0;
      for (char digit : buffer_) {
        value = value * 10 + static_cast<uint32_t>(digit - '0');
        // Testing after each digit keeps a long run of digits from overflowing.
        if (value > 65535) return Step::kFailure;
      }
      const auto port = static_cast<uint16_t>(value);
      if (default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = port;
      }
      buffer_.clear();
      if (override_) return Step::kReturn;
    }
    if (override_) return Step::kFailure;
    state_ = State::kPathStart;
    --pointer_;
    return Step::kContinue;
  }
  return Step::kFailure;
}

UrlParser::Step UrlParser::file(char32_t c) {
  url_.scheme_ = "file";
  // File URLs get an empty host rather than none; a base or an explicit host may replace it.
  url_.host_ = "";
  if (c == U'/' || c == U'\\') {
    state_ = State::kFileSlash;
  } else if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == U'?') {
      url_.query_ = "";
      state_ = State::kQuery;
    } else if (c == U'#') {
      url_.fragment_ = "";
      state_ = State::kFragment;
    } else if (c != kEof) {
      url_.query_.reset();
      // A reference that starts with a drive letter replaces the whole base path. Otherwise only
      // the last segment goes.
      if (!rest_starts_with_windows_drive_letter()) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = State::kPath;
      --pointer_;
    }
  } else {
    state_ = State::kPath;
    --pointer_;
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::file_slash(char32_t c) {
  if (c == U'/' || c == U'\\') {
    state_ = State::kFileHost;
    return Step::kContinue;
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!rest_starts_with_windows_drive_letter() && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = State::kPath;
  --pointer_;
  return Step::kContinue;
}

UrlParser::Step UrlParser::file_host(char32_t c) {
  if (c == kEof || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
    --pointer_;
    if (!override_ && is_windows_drive_letter(buffer_)) {
      // The buffer is kept: it becomes the first path segment.
      state_ = State::kPath;
    } else if (buffer_.empty()) {
      url_.host_ = "";
      if (override_) return Step::kReturn;
      state_ = State::kPathStart;
    } else {
      std::optional<std::string> host = parse_host(buffer_, !is_special());
      if (!host) return Step::kFailure;
      if (*host == "localhost") host = "";
      url_.host_ = std::move(host);
      if (override_) return Step::kReturn;
      buffer_.clear();
      state_ = State::kPathStart;
    }
    return Step::kContinue;
  }
  utf8::append(buffer_, c);
  return Step::kContinue;
}

UrlParser::Step UrlParser::path_start(char32_t c) {
  if (is_special()) {
    state_ = State::kPath;
    if (c != U'/' && c != U'\\') --pointer_;
  } else if (!override_ && c == U'?') {
    url_.query_ = "";
    state_ = State::kQuery;
  } else if (!override_ && c == U'#') {
    url_.fragment_ = "";
    state_ = State::kFragment;
  } else if (c != kEof) {
    state_ = State::kPath;
    if (c != U'/') --pointer_;
  } else if (override_ && !url_.host_) {
    url_.path_.emplace_back();
  }
  return Step::kContinue;
}

UrlParser::Step UrlParser::path(char32_t c) {
  const bool special_slash = is_special() && c == U'\\';
  // Ends one segment. With an override "?" and "#" do not end it but are encoded into the path, so
  // a path setter cannot create a query or fragment.
  if (c == kEof || c == U'/' || special_slash || (!override_ && (c == U'?' || c == U'#'))) {
    const bool ends_with_slash = c == U'/' || special_slash;
    // "/a/b/../c" stores "a" and "b", removes "b" and stores "c". When ".." or "." comes last, an
    // empty segment is added to keep the trailing slash: "/a/b/.." gives "/a/".
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      if (!ends_with_slash) url_.path_.emplace_back();
    } else if (is_single_dot_segment(buffer_) && !ends_with_slash) {
      url_.path_.emplace_back();
    } else if (!is_single_dot_segment(buffer_)) {
      if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
        // Stored with a colon so that shorten_path later recognises the drive.
        buffer_[1] = ':';
      }
      // Empty segments are stored too, so "/a//b" keeps both slashes.
      url_.path_.push_back(buffer_);
    }
    buffer_.clear();
    if (c == U'?') {
      url_.query_ = "";
      state_ = State::kQuery;
    }
    if (c == U'#') {
      url_.fragment_ = "";
      state_ = State::kFragment;
    }
    return Step::kContinue;
  }
  append_percent_encoded(buffer_, c, EncodeSet::kPath);
  return Step::kContinue;
}

// Slashes and dot segments have no meaning in an opaque path; the text is kept as one string.
UrlParser::Step UrlParser::opaque_path(char32_t c) {
  if (c == U'?') {
    url_.query_ = "";
    state_ = State::kQuery;
  } else if (c == U'#') {
    url_.fragment_ = "";
    state_ = State::kFragment;
  } else if (c == U' ') {
    // A space right before the query or fragment is encoded so that removing them later
    // cannot leave a trailing space in the path.
    const char32_t next = at(pointer_ + 1);
    url_.opaque_path_ += (next == U'?' || next == U'#') ? "%20" : " ";
  } else if (c != kEof) {
    append_percent_encoded(url_.opaque_path_, c, EncodeSet::kC0Control);
  }
  return Step::kContinue;
}

// query_ must already hold a string, as it is dereferenced here. Each transition into this state
// sets it to "" first, and a caller that starts here through an override must do the same.
UrlParser::Step UrlParser::query(char32_t c) {
  if ((!override_ && c == U'#') || c == kEof) {
    if (c == U'#') {
      url_.fragment_ = "";
      state_ = State::kFragment;
    }
    return Step::kContinue;
  }
  // UTF-8 is the only encoding here, so encoding per code point equals encoding the buffer.
  append_percent_encoded(*url_.query_, c,
                         is_special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
  return Step::kContinue;
}

// Needs fragment_ to be set beforehand, just as the query state needs query_. Only the end of
// input ends it, so a further "#" is part of the text.
UrlParser::Step UrlParser::fragment(char32_t c) {
  if (c != kEof) append_percent_encoded(*url_.fragment_, c, EncodeSet::kFragment);
  return Step::kContinue;
}

}  // namespace orvan::url
