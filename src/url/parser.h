#pragma once

// The URL Standard's basic URL parser. Internal to the url library: the public entry
// point is orvan::url::parse, and the Url setters run it with a state override.

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace orvan::url {

class UrlParser {
 public:
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kHostname,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // Without an override, `url` starts empty and the result says whether parsing
  // succeeded. With one, `url` is modified in place; false means failure.
  static bool run(std::string_view input, const Url* base, Url& url,
                  std::optional<State> state_override);

 private:
  enum class Step { kContinue, kReturn, kFailure };

  UrlParser(std::u32string input, const Url* base, Url& url, std::optional<State> state_override);

  bool parse();
  Step step(char32_t c);

  Step scheme_start(char32_t c);
  Step scheme(char32_t c);
  Step no_scheme(char32_t c);
  Step special_relative_or_authority(char32_t c);
  Step path_or_authority(char32_t c);
  Step relative(char32_t c);
  Step relative_slash(char32_t c);
  Step special_authority_slashes(char32_t c);
  Step special_authority_ignore_slashes(char32_t c);
  Step authority(char32_t c);
  Step host(char32_t c);
  Step port(char32_t c);
  Step file(char32_t c);
  Step file_slash(char32_t c);
  Step file_host(char32_t c);
  Step path_start(char32_t c);
  Step path(char32_t c);
  Step opaque_path(char32_t c);
  Step query(char32_t c);
  Step fragment(char32_t c);

  bool is_special() const;
  char32_t at(std::ptrdiff_t index) const;
  bool remaining_starts_with(char32_t c) const;
  bool rest_starts_with_windows_drive_letter() const;
  void shorten_path();

  std::u32string input_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  State state_;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace orvan::url
