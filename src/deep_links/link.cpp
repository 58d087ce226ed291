/*
 * Recognises links of a given scheme and turns them into an Action without carrying anything out.
 * link_arguments() picks candidates by their prefix alone, and read_link() parses one fully, with
 * the host choosing the kind of action and the query or path supplying its values.
 */
#include "deep_links/link.h"

#include <map>
#include <optional>

#include "url/url.h"

namespace orvan::deep_links {
namespace {

bool names_scheme(std::string_view text, std::string_view scheme) {
  // The text must be longer than the scheme, which keeps the index of the colon in range: "orvan:"
  // passes and "orvan" does not.
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(scheme[i])) return false;
  }
  return true;
}

// The query's names and values; a later occurrence of a name replaces an earlier one.
std::map<std::string, std::string, std::less<>> query_of(const url::Url& link) {
  std::map<std::string, std::string, std::less<>> query;
  const std::string search = link.search();
  // search() starts with "?" when there is a query, and that character is cut off. For an empty
  // search the offset stays 0, as substr(1) on an empty view would throw.
  for (auto& [name, value] :
       url::parse_form_urlencoded(std::string_view(search).substr(search.empty() ? 0 : 1))) {
    query[name] = std::move(value);
  }
  return query;
}

Action action_of(const url::Url& link) {
  const std::string host = link.hostname();
  const auto query = query_of(link);
  // Tells a missing name (no value) from an empty one (""). A missing "ask" or "send" therefore
  // compares unequal to "1" and gives false.
  const auto value = [&](std::string_view name) -> std::optional<std::string> {
    auto it = query.find(name);
    if (it == query.end()) return std::nullopt;
    return it->second;
  };
  Action action;
  if (host.empty() || host == "open") {
    action.path = value("path").value_or("/");
  } else if (host == "quick") {
    action.kind = Action::Kind::quick;
    // A missing q and an empty "q=" both become the empty question.
    action.question = value("q").value_or("");
    action.ask = value("ask") == "1";
    action.send = value("send") == "1";
  } else if (host == "settings") {
    action.kind = Action::Kind::settings;
  } else if (host == "toggle") {
    // The shortcuts' actions as links, for desktops that give applications no global shortcuts:
    // their own keyboard settings run "orvan-desktop orvan://toggle" and the like.
    action.kind = Action::Kind::toggle;
  } else if (host == "screenshot") {
    action.kind = Action::Kind::screenshot;
  } else {
    action.path = "/" + host + link.pathname();
  }
  return action;
}

}  // namespace

bool is_link(std::string_view text, std::string_view scheme) {
  // Uses the same test as read_link(), so an argument picked here is not refused there for its
  // scheme.
  return names_scheme(text, scheme);
}

std::vector<std::string> link_arguments(const std::vector<std::string>& args,
                                        std::string_view scheme) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    if (is_link(arg, scheme)) links.push_back(arg);
  }
  return links;
}

Result<Link> read_link(std::string_view text, std::string_view scheme) {
  // The parser is not told which scheme is wanted, so an address of another scheme has to be
  // turned away first.
  if (!names_scheme(text, scheme)) return error("not a link of " + std::string(scheme));
  const auto link = url::parse(text);
  if (!link) return error("not an address");
  return Link{link->href(), action_of(*link)};
}

}  // namespace orvan::deep_links
