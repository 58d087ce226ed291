#include "recovery/recovery.h"

#include <memory>
#include <utility>

#include "core/config.h"
#include "url/url.h"

namespace orvan::recovery {
namespace {

constexpr std::string_view kErrorPath = "/error.html";
constexpr std::string_view kLostKey = "adres";

std::string_view reason_text(platform::ProcessEnd reason) {
  switch (reason) {
    case platform::ProcessEnd::Crashed:
      return "çöktü";
    case platform::ProcessEnd::MemoryLimit:
      return "bellek sınırı aşıldı";
    case platform::ProcessEnd::Terminated:
      return "durduruldu";
    case platform::ProcessEnd::Unknown:
      break;
  }
  return "bilinmeyen neden";
}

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
  return std::string();
}

Step RetryPolicy::on_terminated(std::string_view label, std::string_view address) {
  const auto now = clock_();
  auto it = ends_.find(label);
  if (it == ends_.end()) it = ends_.emplace(std::string(label), decltype(it->second)()).first;
  auto& ends = it->second;
  while (!ends.empty() && now - ends.front() >= limits_.within) ends.pop_front();
  ends.push_back(now);

  if (address.empty()) return {Step::Kind::GiveUp, {}};
  const auto count = static_cast<int>(ends.size());
  if (count <= limits_.reloads) return {Step::Kind::Reload, std::string(address)};
  // The error page is the last resort: when it ends too, nothing is left to try.
  if (lost_page_of(address)) return {Step::Kind::GiveUp, {}};
  return {Step::Kind::ShowError, error_page(address)};
}

void RetryPolicy::forget(std::string_view label) {
  if (auto it = ends_.find(label); it != ends_.end()) ends_.erase(it);
}

void install(host::Registries& registries, platform::WebWindows& windows, const Log& log,
             Limits limits, Clock clock) {
  auto policy = std::make_shared<RetryPolicy>(limits, std::move(clock));
  registries.windows.add_for_every_window(
      [policy, &windows, &log](const platform::WindowEvent& event) {
        using platform::WindowEventKind;
        if (event.kind == WindowEventKind::Destroyed) policy->forget(event.label);
        if (event.kind != WindowEventKind::WebProcessTerminated) {
          return platform::EventVerdict::Proceed;
        }
        log("web süreci sonlandı: " + event.label + " (" + std::string(reason_text(event.reason)) +
            ")");
        const Step step = policy->on_terminated(event.label, event.address);
        switch (step.kind) {
          case Step::Kind::Reload:
            log("sayfa yeniden yükleniyor: " + event.label);
            break;
          case Step::Kind::ShowError:
            log("hata sayfası açılıyor: " + event.label);
            break;
          case Step::Kind::GiveUp:
            log("yeniden yükleme bırakıldı: " + event.label);
            return platform::EventVerdict::Proceed;
        }
        windows.load(event.label, step.address);
        return platform::EventVerdict::Proceed;
      });
}

}  // namespace orvan::recovery
