#include "url/idna.h"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "url/host.h"
#include "url/punycode.h"
#include "url/unicode.h"

namespace orvan::url {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Stands in for "-" while libidn2 validates a label: libidn2 always applies UTS #46's
// CheckHyphens, which the URL Standard turns off. "_" is valid there (UseSTD3ASCIIRules is
// off), takes part in no contextual rule, and is as neutral as "-" for the Bidi rule.
constexpr char32_t kHyphenStandIn = U'_';

bool is_ascii(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

bool is_label_separator(char32_t c) {
  // Full stop and the ideographic and full-width full stops UTS #46 maps to it.
  return c == U'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
}

// UTS #46 15.1 mappings that libidn2 2.3.3's older table lacks: capital sharp s now maps
// to "ß" (not "ss"), and Georgian capitals to their lower-case letters (not disallowed).
char32_t apply_newer_mapping(char32_t c) {
  if (c == 0x1E9E) return 0xDF;
  if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD) return c - 0x10A0 + 0x2D00;
  return c;
}

std::vector<std::u32string> split_labels(std::u32string_view domain) {
  std::vector<std::u32string> labels(1);
  for (char32_t c : domain) {
    if (is_label_separator(c)) {
      labels.emplace_back();
    } else {
      labels.back().push_back(apply_newer_mapping(c));
    }
  }
  return labels;
}

struct Idn2Result {
  int code = IDN2_OK;
  std::string output;
};

Idn2Result run_idn2(std::u32string_view label) {
  const std::string utf8 = utf8::encode(label);
  uint8_t* raw = nullptr;
  const int code =
      idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.c_str()), &raw, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<uint8_t, FreeDeleter> owned(raw);
  if (code != IDN2_OK || !owned) return {code == IDN2_OK ? IDN2_ENCODING_ERROR : code, {}};
  return {IDN2_OK, std::string(reinterpret_cast<const char*>(owned.get()))};
}

// libidn2's output for a hyphen-masked label, with each stand-in turned back into "-".
std::optional<std::string> unmask_hyphens(std::string_view masked) {
  std::string out;
  size_t start = 0;
  while (start <= masked.size()) {
    size_t end = masked.find('.', start);
    if (end == std::string_view::npos) end = masked.size();
    std::string_view label = masked.substr(start, end - start);
    if (start != 0) out.push_back('.');
    if (label.substr(0, 4) == "xn--") {
      std::optional<std::u32string> decoded = punycode_decode(label.substr(4));
      if (!decoded) return std::nullopt;
      std::replace(decoded->begin(), decoded->end(), kHyphenStandIn, U'-');
      const std::optional<std::string> encoded = punycode_encode(*decoded);
      if (!encoded) return std::nullopt;
      out += "xn--" + *encoded;
    } else {
      std::string plain(label);
      std::replace(plain.begin(), plain.end(), static_cast<char>(kHyphenStandIn), '-');
      out += plain;
    }
    start = end + 1;
  }
  return out;
}

// UTS #46 mapping and validation of one non-ASCII label, through libidn2. The result may
// hold more than one label when mapping produced a full stop.
std::optional<std::string> process_unicode_label(std::u32string_view label) {
  Idn2Result result = run_idn2(label);
  if (result.code == IDN2_OK) return result.output;
  const bool hyphen_rule = result.code == IDN2_HYPHEN_STARTEND || result.code == IDN2_2HYPHEN;
  if (!hyphen_rule || label.find(kHyphenStandIn) != std::u32string_view::npos) {
    return std::nullopt;
  }
  std::u32string masked(label);
  std::replace(masked.begin(), masked.end(), U'-', kHyphenStandIn);
  result = run_idn2(masked);
  if (result.code != IDN2_OK) return std::nullopt;
  return unmask_hyphens(result.output);
}

// An "xn--" label must decode to a non-ASCII label that UTS #46 processing leaves as is.
bool is_valid_ace_label(std::string_view lower_label) {
  const std::optional<std::u32string> decoded = punycode_decode(lower_label.substr(4));
  if (!decoded || decoded->empty() || is_ascii(*decoded)) return false;
  if (std::find(decoded->begin(), decoded->end(), U'.') != decoded->end()) return false;
  const std::optional<std::string> reencoded = process_unicode_label(*decoded);
  return reencoded && *reencoded == lower_label;
}

// UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off and
// CheckBidi, CheckJoiners on, non-transitional.
std::optional<std::string> unicode_to_ascii(std::u32string_view domain) {
  std::string out;
  bool first = true;
  for (const std::u32string& label : split_labels(domain)) {
    if (!first) out.push_back('.');
    first = false;
    if (is_ascii(label)) {
      const std::string lower = ascii_lowercase(utf8::encode(label));
      if (lower.starts_with("xn--") && !is_valid_ace_label(lower)) return std::nullopt;
      out += lower;
      continue;
    }
    const std::optional<std::string> ascii = process_unicode_label(label);
    if (!ascii) return std::nullopt;
    out += *ascii;
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const std::u32string code_points = utf8::decode(domain);
  std::optional<std::string> result;
  if (is_ascii(code_points)) {
    // For web compatibility an ASCII domain is only lower-cased, even when it has "xn--"
    // labels that would not pass UTS #46 validation.
    result = ascii_lowercase(domain);
  } else {
    result = unicode_to_ascii(code_points);
  }
  if (!result || result->empty()) return std::nullopt;
  for (char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace orvan::url
