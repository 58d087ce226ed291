// Runs the Web Platform Tests URL data (urltestdata.json, setters_tests.json,
// IdnaTestV2.json) against orvan::url and prints "<file>: N passed, M failed" per file
// plus a total. Exits non-zero when a case fails that is not in the known-difference
// list (wpt_known_differences.h).

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"
#include "wpt_known_differences.h"

namespace {

using nlohmann::json;
using orvan::url::Url;

using orvan::url::wpt::KnownDifference;

// Both keys must match exactly, and the first hit wins. The file key is the short name passed to
// record, so setter cases are listed under "setters" and not "setters_tests". The result points
// into the static table, or is null when the case is not listed.
const KnownDifference* find_known_difference(std::string_view file, std::string_view input) {
  for (const KnownDifference& known : orvan::url::wpt::kKnownDifferences) {
    if (known.file == file && known.input == input) return &known;
  }
  return nullptr;
}

// A case lands in exactly one of the three places, so skipped cases are missing from both counts
// and do not affect the exit code.
struct Tally {
  int passed = 0;
  int failed = 0;
  // reason -> inputs that failed only for that known reason
  std::map<std::string, std::vector<std::string>> skipped;
};

// One difference within a case. When parsing itself went the wrong way, field is "failure" or
// "base" and one side holds a word such as "failure" instead of a component value.
struct Mismatch {
  std::string field;
  std::string expected;
  std::string got;
};

// Lone UTF-16 surrogate escapes cannot be represented in UTF-8; the URL interface takes
// USVStrings, which turn them into U+FFFD, so the data is read the same way.
std::string replace_lone_surrogates(const std::string& text) {
  const auto hex4 = [&](size_t at, unsigned& value) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    value = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
      const char c = text[i];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    unsigned unit = 0;
    if (!hex4(i, unit)) {
      out.append(text, i, 2);  // any other escape, including "\\"
      i += 2;
      continue;
    }
    unsigned next = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF && hex4(i + 6, next) && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

// Gives nullopt only when the file cannot be opened; malformed JSON throws from json::parse.
std::optional<json> load(const std::string& folder, const std::string& name) {
  std::ifstream file(folder + "/" + name, std::ios::binary);
  if (!file) {
    std::printf("cannot open %s/%s\n", folder.c_str(), name.c_str());
    return std::nullopt;
  }
  std::stringstream text;
  text << file.rdbuf();
  // The replacement has to work on the raw text, because json::parse rejects lone surrogates.
  return json::parse(replace_lone_surrogates(text.str()));
}

// Quotes the text and escapes control characters, so an input with a newline or tab still prints
// on one line. The text must be valid UTF-8, or dump throws.
std::string as_json(std::string_view s) {
  return json(std::string(s)).dump();
}

// An unknown name yields a marker text that shows up as a mismatch instead of passing unnoticed.
std::string get_field(const Url& url, std::string_view field) {
  if (field == "href") return url.href();
  if (field == "origin") return url.origin();
  if (field == "protocol") return url.protocol();
  if (field == "username") return url.username();
  if (field == "password") return url.password();
  if (field == "host") return url.host();
  if (field == "hostname") return url.hostname();
  if (field == "port") return url.port();
  if (field == "pathname") return url.pathname();
  if (field == "search") return url.search();
  if (field == "hash") return url.hash();
  return "<unknown field " + std::string(field) + ">";
}

// Appends one entry per differing field. Fields that are absent from expected, or are not strings,
// are not checked, so a setter case can list just the components it cares about.
void compare_fields(const Url& url, const json& expected, std::vector<Mismatch>& mismatches) {
  static constexpr std::string_view kFields[] = {"href",     "origin", "protocol", "username",
                                                 "password", "host",   "hostname", "port",
                                                 "pathname", "search", "hash"};
  for (std::string_view field : kFields) {
    const auto it = expected.find(std::string(field));
    if (it == expected.end() || !it->is_string()) continue;
    const std::string got = get_field(url, field);
    if (got != it->get<std::string>()) {
      mismatches.push_back({std::string(field), it->get<std::string>(), got});
    }
  }
}

// Counts one case: passes, fails, or fails for a listed known reason.
void record(Tally& tally, std::string_view file, const std::string& input, const std::string& base,
            const std::vector<Mismatch>& mismatches) {
  // Checked before the known differences, so a listed case that has started to match counts as
  // passed.
  if (mismatches.empty()) {
    ++tally.passed;
    return;
  }
  if (const KnownDifference* known = find_known_difference(file, input)) {
    tally.skipped[std::string(known->reason)].push_back(input);
    return;
  }
  // The case counts once, however many of its fields differ; each field gets its own output line.
  ++tally.failed;
  for (const Mismatch& m : mismatches) {
    std::printf("FAIL %s: input=%s base=%s field=%s expected=%s got=%s\n",
                std::string(file).c_str(), as_json(input).c_str(), base.c_str(), m.field.c_str(),
                as_json(m.expected).c_str(), as_json(m.got).c_str());
  }
}

Tally run_urltestdata(const json& cases) {
  Tally tally;
  for (const json& test : cases) {
    if (!test.is_object()) continue;  // comments
    const std::string input = test.at("input").get<std::string>();
    const json& base_json = test.at("base");
    std::optional<Url> base;
    std::vector<Mismatch> mismatches;
    if (base_json.is_string()) {
      base = orvan::url::parse(base_json.get<std::string>());
      // An unusable base is itself a mismatch. The input is then not parsed, since without its
      // base the result would say nothing about the case.
      if (!base) mismatches.push_back({"base", "a valid base URL", "failure"});
    }
    const std::string base_text =
        base_json.is_string() ? as_json(base_json.get<std::string>()) : std::string("null");
    if (mismatches.empty()) {
      const std::optional<Url> url = orvan::url::parse(input, base ? &*base : nullptr);
      // The key is optional in the data, and without it the case is expected to parse.
      const bool expect_failure = test.value("failure", false);
      if (expect_failure) {
        if (url) mismatches.push_back({"failure", "failure", url->href()});
      } else if (!url) {
        mismatches.push_back({"failure", test.value("href", ""), "failure"});
      } else {
        compare_fields(*url, test, mismatches);
      }
    }
    record(tally, "urltestdata", input, base_text, mismatches);
  }
  return tally;
}

using Setter = std::function<void(Url&, std::string_view)>;

// The data is an object that maps an attribute name to an array of cases. Each case parses a fresh
// URL, so one setter call cannot influence the next case.
Tally run_setters(const json& all) {
  const std::map<std::string, Setter> setters = {
      {"protocol", [](Url& u, std::string_view v) { u.set_protocol(v); }},
      {"username", [](Url& u, std::string_view v) { u.set_username(v); }},
      {"password", [](Url& u, std::string_view v) { u.set_password(v); }},
      {"host", [](Url& u, std::string_view v) { u.set_host(v); }},
      {"hostname", [](Url& u, std::string_view v) { u.set_hostname(v); }},
      {"port", [](Url& u, std::string_view v) { u.set_port(v); }},
      {"pathname", [](Url& u, std::string_view v) { u.set_pathname(v); }},
      {"search", [](Url& u, std::string_view v) { u.set_search(v); }},
      {"hash", [](Url& u, std::string_view v) { u.set_hash(v); }},
      {"href", [](Url& u, std::string_view v) { u.set_href(v); }},
  };
  Tally tally;
  for (const auto& [attribute, cases] : all.items()) {
    if (attribute == "comment") continue;
    const auto setter = setters.find(attribute);
    for (const json& test : cases) {
      const std::string href = test.at("href").get<std::string>();
      const std::string value = test.at("new_value").get<std::string>();
      // Serves as the case's input when known differences are looked up, for example port =
      // "8080", with the value in JSON quotes.
      const std::string label = attribute + " = " + as_json(value);
      if (setter == setters.end()) {
        // An attribute without an entry in the map is grouped under a reason of its own and never
        // counted as a failure.
        tally.skipped["setter \"" + attribute + "\" is not implemented"].push_back(label);
        continue;
      }
      std::vector<Mismatch> mismatches;
      std::optional<Url> url = orvan::url::parse(href);
      if (!url) {
        mismatches.push_back({"href", href, "failure"});
      } else {
        setter->second(*url, value);
        // The expected object can name other components besides the one set, which also catches
        // side effects of the setter.
        compare_fields(*url, test.at("expected"), mismatches);
      }
      record(tally, "setters", label, "(href " + as_json(href) + ")", mismatches);
    }
  }
  return tally;
}

// As WPT's IdnaTestV2 test does: the input as the host of an https URL.
Tally run_idna(const json& cases) {
  Tally tally;
  for (const json& test : cases) {
    if (!test.is_object()) continue;
    const std::string input = test.at("input").get<std::string>();
    const json& output = test.at("output");
    std::vector<Mismatch> mismatches;
    const std::optional<Url> url = orvan::url::parse("https://" + input + "/x");
    // A null output means the host must be refused, so a successful parse is the mismatch.
    if (output.is_null()) {
      if (url) mismatches.push_back({"failure", "failure", url->href()});
    } else if (!url) {
      mismatches.push_back({"failure", output.get<std::string>(), "failure"});
    } else {
      const std::string expected = output.get<std::string>();
      const json fields = {{"host", expected},
                           {"hostname", expected},
                           {"pathname", "/x"},
                           {"href", "https://" + expected + "/x"}};
      compare_fields(*url, fields, mismatches);
    }
    record(tally, "IdnaTestV2", input, "null", mismatches);
  }
  return tally;
}

}  // namespace

// Returns 0 when no unlisted case failed, 1 when one did, and 2 when the arguments are wrong or a
// data file cannot be opened.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s <folder with the WPT URL json files>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::optional<json> urltestdata = load(folder, "urltestdata.json");
  const std::optional<json> setters = load(folder, "setters_tests.json");
  const std::optional<json> idna = load(folder, "IdnaTestV2.json");
  // Tested after all three loads, so one run reports every file that cannot be opened.
  if (!urltestdata || !setters || !idna) return 2;

  // FAIL lines are printed while this array is being filled, ahead of the skip lists and the
  // totals. The names here are just for output.
  const std::pair<std::string, Tally> results[] = {
      {"urltestdata", run_urltestdata(*urltestdata)},
      {"setters_tests", run_setters(*setters)},
      {"IdnaTestV2", run_idna(*idna)},
  };

  int passed = 0;
  int failed = 0;
  for (const auto& [name, tally] : results) {
    for (const auto& [reason, inputs] : tally.skipped) {
      std::printf("SKIP %s: %zu case(s): %s\n", name.c_str(), inputs.size(), reason.c_str());
      for (const std::string& input : inputs) std::printf("  %s\n", as_json(input).c_str());
    }
  }
  // A second pass keeps the per-file counts together at the end, below skip lists that may be
  // long.
  for (const auto& [name, tally] : results) {
    std::printf("%s: %d passed, %d failed\n", name.c_str(), tally.passed, tally.failed);
    passed += tally.passed;
    failed += tally.failed;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
