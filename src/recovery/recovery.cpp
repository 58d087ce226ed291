/*
 * Decides what a window loads after its web process ended, from how many ends its label collected
 * within the time span. The error page carries the lost address in its query, and reading it back
 * also tells whether the error page itself was what ended.
 */
#include "recovery/recovery.h"

#include <utility>

#include "core/config.h"
#include "url/url.h"

namespace orvan::recovery {
namespace {

constexpr std::string_view kErrorPath = "/error.html";
constexpr std::string_view kLostKey = "adres";

}  // namespace

std::string error_page(std::string_view lost) {
  return std::string(config::kLocalOrigin) + std::string(kErrorPath) + "?" +
         url::serialize_form_urlencoded({{std::string(kLostKey), std::string(lost)}});
}

std::optional<std::string> lost_page_of(std::string_view address) {
  auto page = url::parse(address);
  if (!page || page->protocol() != std::string(config::kLocalScheme) + ":" ||
      page->host() != config::kLocalHost || page->pathname() != kErrorPath) {
    return std::nullopt;
  }
  std::string query = page->search();
  if (!query.empty() && query.front() == '?') query.erase(0, 1);
  for (auto& [key, value] : url::parse_form_urlencoded(query)) {
    if (key == kLostKey) return std::move(value);
  }
  // An error page without the key still counts as one: the result is empty text, not nullopt.
  return std::string();
}

Step RetryPolicy::on_terminated(std::string_view label, std::string_view address) {
  const auto now = clock_();
  auto it = ends_.find(label);
  if (it == ends_.end()) it = ends_.emplace(std::string(label), decltype(it->second)()).first;
  auto& ends = it->second;
  while (!ends.empty() && now - ends.front() >= limits_.within) ends.pop_front();
  ends.push_back(now);

  // The end is already recorded, so one without an address still counts towards the limit.
  if (address.empty()) return {Step::Kind::GiveUp, {}};
  const auto count = static_cast<int>(ends.size());
  // With the default limits, ends one to three within 60 seconds reload and the fourth shows the
  // error page.
  if (count <= limits_.reloads) return {Step::Kind::Reload, std::string(address)};
  // The error page is the last resort: when it ends too, nothing is left to try.
  if (lost_page_of(address)) return {Step::Kind::GiveUp, {}};
  return {Step::Kind::ShowError, error_page(address)};
}

void RetryPolicy::forget(std::string_view label) {
  if (auto it = ends_.find(label); it != ends_.end()) ends_.erase(it);
}

}  // namespace orvan::recovery
