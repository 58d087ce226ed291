/*
 * Connects the retry policy to the events of every window. When a web process ends, the handler
 * logs the reason, asks the policy for a step and loads the address that step carries. A destroyed
 * window is forgotten, so its count does not pass to a later one with the same label.
 */
#include "recovery/feature.h"

#include <string>

namespace orvan::recovery {
namespace {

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

host::Installed<RetryPolicy> install(host::Registries& registries, platform::WebWindows& windows,
                                     const Log& log, Limits limits, Clock clock) {
  // The handler keeps a raw pointer to the policy and references to `windows` and `log`, so all
  // three must live as long as it can be called.
  auto policy = std::make_unique<RetryPolicy>(limits, std::move(clock));
  registries.windows.add_for_every_window(
      [policy = policy.get(), &windows, &log](const platform::WindowEvent& event) {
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
          // This step has no address, so it returns before the load below.
          case Step::Kind::GiveUp:
            log("yeniden yükleme bırakıldı: " + event.label);
            return platform::EventVerdict::Proceed;
        }
        windows.load(event.label, step.address);
        return platform::EventVerdict::Proceed;
      });
  return policy;
}

}  // namespace orvan::recovery
